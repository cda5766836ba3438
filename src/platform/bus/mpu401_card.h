#pragma once
// An MPU-401 (or compatible) interface card on the emulated bus: a data
// port and a status/command port, one 8259 interrupt line, and a MIDI link
// on its far side. The card paces both directions at the wire, as the
// real UART does, and keeps running while the program pauses.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/bus/io_bus.h"
#include "platform/links/midi_link.h"

namespace k1 {

namespace mpu401 {
constexpr uint8_t status_output_busy = 0x40;
constexpr uint8_t status_input_empty = 0x80;
constexpr uint8_t command_reset = 0xFF;
constexpr uint8_t command_uart_mode = 0x3F;
constexpr uint8_t command_version = 0xAC;
constexpr uint8_t acknowledge = 0xFE;
constexpr uint8_t version = 0x15;
// Bytes the card holds for the processor before it loses new ones.
constexpr size_t receive_fifo_size = 4096;
}  // namespace mpu401

class mpu401_card final : public port_device {
 public:
  // Attaches itself to `bus` at port..port+1. `link` may be null: a card
  // with nothing on its MIDI side. `paced` false releases received bytes
  // at once and never reports the transmitter busy.
  mpu401_card(io_bus& bus, midi_link* link, int irq = 2, uint16_t port = 0x330, bool paced = true);
  ~mpu401_card() override;
  mpu401_card(const mpu401_card&) = delete;
  mpu401_card& operator=(const mpu401_card&) = delete;

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;
  void advance(double now) override;
  double next_event() const override;
  std::vector<int> wait_fds() const override;

  int irq() const { return irq_; }
  bool uart_mode() const { return uart_; }
  // Bytes waiting for the processor at the data port.
  size_t bytes_waiting() const { return readable_.size(); }
  // When the byte in the transmitter has left the wire.
  double transmitter_free_at() const { return transmitter_free_at_; }
  // Link bytes thrown away: before UART mode (as the real card does in its
  // intelligent mode), or with the card's buffer full.
  uint64_t bytes_dropped() const { return dropped_; }
  // Bytes the link refused on the way out.
  uint64_t bytes_lost() const { return lost_; }

 private:
  struct arriving {
    uint8_t byte;
    double release_at;
  };
  void take_from_link(double now);
  void release_due(double now);
  void make_readable(uint8_t byte);
  void run_command(uint8_t command);
  void transmit(uint8_t byte);
  uint8_t read_status();
  uint8_t read_data();

  io_bus& bus_;
  midi_link* link_;
  int irq_;
  uint16_t port_;
  bool paced_;
  bool uart_ = false;
  std::deque<uint8_t> readable_;
  std::deque<arriving> arriving_;
  double last_release_ = -never;
  double transmitter_free_at_ = -never;
  bool busy_seen_ = false;
  uint64_t dropped_ = 0;
  uint64_t lost_ = 0;
};

}  // namespace k1
