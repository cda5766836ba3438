/*
 * Tries the driver on each candidate interrupt line in turn.
 */
#include "mpu/mpu_probe.h"

#include <array>

namespace k1 {
namespace {
constexpr std::array<int16_t, 4> mpu_irq_lines = {2, 3, 5, 7};
}  // namespace

bool find_mpu(mpu_driver& mpu) {
  int16_t answered = 0;
  // After a success, later calls return 1 without probing but set the sink to discard, hence the
  // buffer chosen below.
  for (int16_t irq : mpu_irq_lines) answered |= mpu.mpu_install(mpu401::default_port, irq);
  if (answered == 0) return false;
  mpu.mpu_command(mpu401::command_uart_mode);
  mpu.mpu_select_sink(sink_kind::buffer);
  return true;
}

}  // namespace k1
