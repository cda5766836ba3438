#pragma once
// The master 8259 interrupt controller: mask register at port 0x21,
// end-of-interrupt commands at port 0x20, edge-triggered requests.
#include <cstdint>
#include <optional>

#include "platform/bus/io_bus.h"
#include "platform/bus/pic8259_registers.h"

namespace k1 {

// Timer, keyboard and floppy enabled, as a PC's start-up leaves it.
constexpr uint8_t pic_start_mask = 0xBC;

class pic8259 final : public port_device {
 public:
  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;
  void advance(double) override {}

  void raise(int line) { request_ |= uint8_t(1u << line); }
  void withdraw(int line) { request_ &= uint8_t(~(1u << line)); }
  // The line the processor should take now, if any: requested, not masked,
  // and of higher priority than every line in service.
  std::optional<int> pending() const;
  void acknowledge(int line);

  uint8_t mask() const { return mask_; }
  uint8_t requests() const { return request_; }
  uint8_t in_service() const { return in_service_; }
  uint64_t end_of_interrupts() const { return eoi_count_; }

 private:
  uint8_t mask_ = pic_start_mask;
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  uint64_t eoi_count_ = 0;
};

}  // namespace k1
