/*
 * Plays the MIDI wire for tests: send() logs the program's bytes and cuts System Exclusive
 * messages out of them, while receive() hands over scheduled bytes once their time has come. An
 * on_message handler can call reply() to queue an answer.
 */
#include "support/fake_link.h"

#include <algorithm>

namespace k1::testing {

bool fake_link::send(uint8_t byte, double when) {
  if (refuse) return false;
  sent.push_back({byte, when});
  if (byte == 0xF0) {
    partial_.assign(1, byte);
  } else if (!partial_.empty() && byte < 0xF8) {
    // Bytes from F8 up are real-time messages that may fall inside a dump, so they are logged but
    // kept out of it.
    partial_.push_back(byte);
    if (byte == 0xF7) {
      const std::vector<uint8_t> message = std::move(partial_);
      // Emptied before the handler runs, so a send() from within it starts clean.
      partial_.clear();
      messages.push_back(message);
      if (on_message) on_message(message, when + midi_byte_seconds);
    }
  }
  return true;
}

size_t fake_link::receive(double now, uint8_t* out, size_t max) {
  size_t n = 0;
  while (n < max && !incoming_.empty() && incoming_.begin()->first <= now) {
    out[n++] = incoming_.begin()->second;
    incoming_.erase(incoming_.begin());
  }
  return n;
}

double fake_link::next_arrival() const { return incoming_.empty() ? never : incoming_.begin()->first; }

void fake_link::arrive(double first, const std::vector<uint8_t>& bytes, double spacing) {
  double t = first;
  for (uint8_t b : bytes) {
    incoming_.emplace(t, b);
    last_scheduled_ = std::max(last_scheduled_, t);
    t += spacing;
  }
}

double fake_link::reply(double not_before, const std::vector<uint8_t>& bytes) {
  const double first = std::max(not_before, last_scheduled_ + midi_byte_seconds);
  arrive(first, bytes);
  return last_scheduled_;
}

void fake_link::every(double first, double last, double period, uint8_t byte) {
  // Leaves last_scheduled_ alone, so replies do not queue behind Active Sensing.
  for (double t = first; t <= last; t += period) incoming_.emplace(t, byte);
}

std::vector<uint8_t> fake_link::sent_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(sent.size());
  for (const sent_byte& s : sent) out.push_back(s.byte);
  return out;
}

void run_bus_until(virtual_clock& clock, io_bus& bus, double until) {
  bus.service();
  for (double next = bus.next_event(); next <= until; next = bus.next_event()) {
    // An event still due now after service() would repeat forever.
    if (next <= clock.now()) break;
    clock.advance_to(next);
    bus.service();
  }
  clock.advance_to(until);
  bus.service();
}

}  // namespace k1::testing
