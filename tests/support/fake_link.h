#pragma once
// A scripted MIDI link for tests: records what the program sends, hands
// over bytes scheduled at given times, and can answer each complete
// System Exclusive message the program sends.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/bus/io_bus.h"
#include "platform/clock/clock.h"
#include "platform/links/midi_link.h"

namespace k1::testing {

class fake_link : public midi_link {
 public:
  struct sent_byte {
    uint8_t byte;
    double when;
  };

  bool send(uint8_t byte, double when) override;
  size_t receive(double now, uint8_t* out, size_t max) override;
  double next_arrival() const override;
  std::string name() const override { return "fake link"; }

  // Bytes that arrive one per `spacing`, the first at `first`.
  void arrive(double first, const std::vector<uint8_t>& bytes, double spacing = midi_byte_seconds);
  // Bytes that arrive at the wire's pace after everything already scheduled
  // and not before `not_before`. Returns the arrival time of the last one.
  double reply(double not_before, const std::vector<uint8_t>& bytes);
  // One byte every `period` seconds from `first` to `last`: Active Sensing.
  void every(double first, double last, double period, uint8_t byte);

  // Called with each complete System Exclusive message the program sent
  // and the time its F7 had left the wire.
  std::function<void(const std::vector<uint8_t>& message, double sent_at)> on_message;

  std::vector<sent_byte> sent;
  std::vector<std::vector<uint8_t>> messages;
  // Sent bytes as one vector, for comparisons.
  std::vector<uint8_t> sent_bytes() const;
  size_t scheduled() const { return incoming_.size(); }
  bool refuse = false;

 private:
  std::multimap<double, uint8_t> incoming_;
  double last_scheduled_ = -1.0;
  std::vector<uint8_t> partial_;
};

// Lets the bus and its devices run on the virtual clock up to `until`,
// stopping at every event a device announces, as a waiting program would.
void run_bus_until(virtual_clock& clock, io_bus& bus, double until);

}  // namespace k1::testing
