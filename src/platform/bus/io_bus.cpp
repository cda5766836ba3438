#include "platform/bus/io_bus.h"

#include <algorithm>

#include "platform/bus/pic8259.h"

namespace k1 {
namespace {
// Interrupts taken at one platform operation; a device that keeps
// requesting cannot hold the processor forever.
constexpr int max_interrupts_per_operation = 64;
}  // namespace

io_bus::io_bus(const clock& time) : time_(time), pic_(std::make_unique<pic8259>()), vectors_(256) {
  attach(pic_command_port, pic_mask_port, *pic_);
}

io_bus::~io_bus() = default;

uint8_t io_bus::read_port(uint16_t port) {
  // A poll of an empty bus is the probe's common case: 65535 of them per
  // wait. It costs a counter and a lookup, not a pass over the devices.
  if (!idle()) service();
  ++port_reads_;
  if (port_device* d = device_at(port)) return d->read_port(port);
  return 0xFF;  // an empty ISA bus reads as all ones
}

void io_bus::write_port(uint16_t port, uint8_t value) {
  if (!idle()) service();
  ++port_writes_;
  if (port_device* d = device_at(port)) d->write_port(port, value);
}

port_device* io_bus::device_at(uint16_t port) const {
  for (const mapping& m : devices_) {
    if (port >= m.first && port <= m.last) return m.device;
  }
  return nullptr;
}

bool io_bus::idle() const { return devices_.size() == 1 && (pic_->requests() & uint8_t(~pic_->mask())) == 0; }

bool io_bus::save_and_disable_interrupts() {
  const bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  return saved;
}

void io_bus::restore_interrupts(bool saved) {
  interrupt_flag_ = saved;
  service();
}

void io_bus::disable_interrupts() { interrupt_flag_ = false; }

void io_bus::enable_interrupts() {
  interrupt_flag_ = true;
  service();
}

interrupt_handler io_bus::get_vector(uint8_t number) const { return vectors_[number]; }

void io_bus::set_vector(uint8_t number, interrupt_handler handler) { vectors_[number] = std::move(handler); }

void io_bus::chain(const interrupt_handler& previous) {
  if (previous) {
    previous();
  } else {
    write_port(pic_command_port, pic_end_of_interrupt);
  }
}

void io_bus::attach(uint16_t first_port, uint16_t last_port, port_device& device) {
  devices_.push_back({first_port, last_port, &device});
}

void io_bus::detach(port_device& device) {
  std::erase_if(devices_, [&](const mapping& m) { return m.device == &device; });
}

void io_bus::request_interrupt(int line) { pic_->raise(line); }

void io_bus::withdraw_interrupt(int line) { pic_->withdraw(line); }

void io_bus::service() {
  if (in_service_) return;
  // The 8259 keeps no time of its own; with nothing else on the bus (no
  // card at the port) the clock is not even read, so a probe that runs
  // its poll limits on an empty bus stays fast.
  double now = never;
  for (const mapping& m : devices_) {
    if (m.device == pic_.get()) continue;
    if (now == never) now = time_.now();
    m.device->advance(now);
  }
  deliver_interrupts();
}

void io_bus::deliver_interrupts() {
  for (int taken = 0; taken < max_interrupts_per_operation; ++taken) {
    if (!interrupt_flag_ || in_service_) return;
    const auto line = pic_->pending();
    if (!line) return;
    pic_->acknowledge(*line);
    ++interrupts_taken_;
    // The processor clears the interrupt flag on entry and the return from
    // the interrupt puts it back.
    interrupt_flag_ = false;
    in_service_ = true;
    const interrupt_handler handler = vectors_[uint8_t(*line + 8)];
    if (handler) {
      handler();
    } else {
      ++port_writes_;
      pic_->write_port(pic_command_port, pic_end_of_interrupt);
    }
    in_service_ = false;
    interrupt_flag_ = true;
  }
}

double io_bus::next_event() const {
  double t = never;
  for (const mapping& m : devices_) t = std::min(t, m.device->next_event());
  return t;
}

void io_bus::note_readable(const std::vector<int>& fds) {
  for (const mapping& m : devices_) m.device->fds_readable(fds);
}

void io_bus::flush_output() {
  for (const mapping& m : devices_) m.device->flush_output();
}

void io_bus::discard_input(uint16_t port) {
  if (port_device* d = device_at(port)) d->discard_input(time_.now());
}

bool io_bus::input_lost(uint16_t port) const {
  const port_device* d = device_at(port);
  return d != nullptr && d->input_lost();
}

std::vector<int> io_bus::wait_fds() const {
  std::vector<int> fds;
  for (const mapping& m : devices_) {
    for (int fd : m.device->wait_fds()) {
      if (fd >= 0) fds.push_back(fd);
    }
  }
  return fds;
}

}  // namespace k1
