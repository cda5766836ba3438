#pragma once
// The MPU-401 port driver: the only code that touches the MIDI interface.
// It moves bytes through two I/O ports and one 8259 interrupt line, and
// keeps received bytes in a ring until the foreground takes them.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/bus/io_bus.h"
#include "platform/bus/mpu401_registers.h"

namespace k1 {

constexpr int mpu_receive_buffer_size = 3072;
constexpr int mpu_poll_limit = 65535;

using byte_sink = std::function<void(uint8_t)>;
enum class sink_kind { discard, buffer };

class mpu_driver {
 public:
  explicit mpu_driver(io_bus& bus);
  ~mpu_driver();
  mpu_driver(const mpu_driver&) = delete;
  mpu_driver& operator=(const mpu_driver&) = delete;

  int16_t mpu_install(uint16_t port, int16_t irq);
  void mpu_uninstall();
  int16_t mpu_command(uint8_t command);
  int16_t mpu_reset();
  int16_t mpu_put_byte(uint8_t byte);
  // Waits (within the poll limit) until the interface has sent the last
  // byte it was given: 1 when it is idle, 0 when it stayed busy.
  int16_t mpu_flush_output();
  int16_t mpu_get_byte();
  void mpu_clear_input();
  void mpu_select_sink(sink_kind kind);
  void mpu_select_sink(byte_sink routine);
  void mpu_interrupt();

  bool installed() const { return installed_ != 0; }
  int irq() const { return vector_ - 8; }
  uint16_t count() const { return count_; }
  // Input was lost since the last mpu_clear_input: the ring was full when a
  // byte came (the byte was dropped, the bytes already received are kept),
  // or the interface itself had to drop bytes it could not hold.
  bool overflowed() const { return overflow_ || bus_.input_lost(data_port_); }
  int read_index() const { return read_index_; }
  int write_index() const { return write_index_; }

 private:
  void store_in_buffer(uint8_t byte);

  io_bus& bus_;
  uint16_t data_port_ = mpu401::data_port(mpu401::default_port);
  uint16_t status_port_ = mpu401::status_port(mpu401::default_port);
  uint8_t installed_ = 0;
  uint8_t vector_ = 0x0A;
  uint8_t irq_mask_ = 0x00;
  interrupt_handler previous_handler_;
  byte_sink sink_;
  std::array<uint8_t, mpu_receive_buffer_size> buffer_{};
  int read_index_ = 0;
  int write_index_ = 0;
  uint16_t count_ = 0;
  bool overflow_ = false;
};

}  // namespace k1
