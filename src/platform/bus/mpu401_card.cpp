#include "platform/bus/mpu401_card.h"

#include <algorithm>
#include <array>

namespace k1 {

mpu401_card::mpu401_card(io_bus& bus, midi_link* link, int irq, uint16_t port, bool paced)
    : bus_(bus), link_(link), irq_(irq), port_(port), paced_(paced) {
  bus_.attach(port_, uint16_t(port_ + 1), *this);
}

mpu401_card::~mpu401_card() { bus_.detach(*this); }

uint8_t mpu401_card::read_port(uint16_t port) { return port == port_ ? read_data() : read_status(); }

void mpu401_card::write_port(uint16_t port, uint8_t value) {
  if (port == port_) {
    // Outside UART mode the data port takes the intelligent mode's
    // parameters, which this card does not speak: the byte is ignored.
    if (uart_) transmit(value);
    return;
  }
  run_command(value);
}

void mpu401_card::advance(double now) {
  if (link_ != nullptr) take_from_link(now);
  release_due(now);
}

double mpu401_card::next_event() const {
  double t = link_ != nullptr ? link_->next_arrival() : never;
  if (!arriving_.empty()) t = std::min(t, arriving_.front().release_at);
  return t;
}

std::vector<int> mpu401_card::wait_fds() const {
  if (link_ == nullptr) return {};
  return {link_->fd()};
}

void mpu401_card::take_from_link(double now) {
  std::array<uint8_t, 256> chunk{};
  for (;;) {
    const size_t n = link_->receive(now, chunk.data(), chunk.size());
    for (size_t i = 0; i < n; ++i) {
      if (!uart_) {
        ++dropped_;
        continue;
      }
      // However the link hands bytes over (a real port delivers bursts),
      // they reach the processor no faster than the wire brought them.
      const double at = paced_ ? std::max(now, last_release_ + midi_byte_seconds) : now;
      last_release_ = at;
      arriving_.push_back({chunk[i], at});
    }
    if (n < chunk.size()) return;
  }
}

void mpu401_card::release_due(double now) {
  while (!arriving_.empty() && arriving_.front().release_at <= now) {
    const uint8_t byte = arriving_.front().byte;
    arriving_.pop_front();
    if (readable_.size() >= mpu401::receive_fifo_size) {
      ++dropped_;
      continue;
    }
    make_readable(byte);
  }
}

void mpu401_card::make_readable(uint8_t byte) {
  const bool was_empty = readable_.empty();
  readable_.push_back(byte);
  // The line rises when data becomes available; while bytes stay unread
  // it stays up and makes no new edge.
  if (was_empty) bus_.request_interrupt(irq_);
}

void mpu401_card::run_command(uint8_t command) {
  if (command == mpu401::command_reset) {
    readable_.clear();
    arriving_.clear();
    bus_.withdraw_interrupt(irq_);
    uart_ = false;
    make_readable(mpu401::acknowledge);
    return;
  }
  // In UART mode the card listens for nothing but a reset.
  if (uart_) return;
  if (command == mpu401::command_uart_mode) {
    uart_ = true;
    make_readable(mpu401::acknowledge);
    return;
  }
  make_readable(mpu401::acknowledge);
  if (command == mpu401::command_version) make_readable(mpu401::version);
}

void mpu401_card::transmit(uint8_t byte) {
  const double now = bus_.time().now();
  // A byte written a little after its slot still takes that slot: the
  // sleeps that pace the driver overshoot, and over a bank of thousands of
  // bytes the lateness must not add up. After a real gap the wire starts
  // afresh from now.
  const bool on_schedule = now < transmitter_free_at_ + midi_byte_seconds;
  const double start = paced_ && on_schedule ? transmitter_free_at_ : now;
  if (link_ != nullptr && !link_->send(byte, start)) ++lost_;
  transmitter_free_at_ = paced_ ? start + midi_byte_seconds : start;
}

uint8_t mpu401_card::read_status() {
  bool busy = paced_ && bus_.time().now() < transmitter_free_at_;
  // A driver that keeps asking waits for the wire instead of spinning:
  // the first busy read reports it, the next one lets the byte leave.
  if (busy && busy_seen_) {
    bus_.sleep_until(transmitter_free_at_);
    busy = bus_.time().now() < transmitter_free_at_;
  }
  busy_seen_ = busy;
  uint8_t status = 0;
  if (busy) status |= mpu401::status_output_busy;
  if (readable_.empty()) status |= mpu401::status_input_empty;
  return status;
}

uint8_t mpu401_card::read_data() {
  if (readable_.empty()) return 0xFF;
  const uint8_t byte = readable_.front();
  readable_.pop_front();
  // Reading drops the line; with more data waiting it rises again at once.
  if (readable_.empty()) {
    bus_.withdraw_interrupt(irq_);
  } else {
    bus_.request_interrupt(irq_);
  }
  return byte;
}

}  // namespace k1
