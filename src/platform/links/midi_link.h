#pragma once
// The MIDI side of the interface card: a real port, a byte device, or the
// emulated K1. Times are seconds on the machine's clock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock/clock.h"

namespace k1 {

// One MIDI byte on the wire takes 10 bits at 31250 baud.
constexpr double midi_byte_seconds = 10.0 / 31250.0;

class midi_link {
 public:
  virtual ~midi_link() = default;

  // Puts one byte on the wire; `when` is the time its transmission starts.
  // Returns false when the link refused or lost it.
  virtual bool send(uint8_t byte, double when) = 0;

  // Puts `count` bytes on the wire back to back, the first starting at
  // `first_slot`; a link with a descriptor hands them over in one write.
  // Returns how many it took.
  virtual size_t send_block(const uint8_t* bytes, size_t count, double first_slot) {
    size_t taken = 0;
    for (size_t i = 0; i < count; ++i) {
      if (send(bytes[i], first_slot + double(i) * midi_byte_seconds)) ++taken;
    }
    return taken;
  }

  // Moves bytes that have arrived by `now` into `out`, oldest first, and
  // returns how many. Never blocks.
  virtual size_t receive(double now, uint8_t* out, size_t max) = 0;

  // Throws away every byte that has arrived by `now` and not been received,
  // so that nothing an earlier request brought can answer the next one.
  virtual void discard_input(double now) {
    std::array<uint8_t, 256> scrap{};
    while (receive(now, scrap.data(), scrap.size()) == scrap.size()) {
    }
  }

  // Earliest time a byte not yet received will have arrived; `never` when
  // the link cannot tell (a real port: wait on fd() instead).
  virtual double next_arrival() const { return never; }

  // Descriptor that turns readable when bytes arrive; -1 when there is none.
  virtual int fd() const { return -1; }

  // Waits until every byte sent has left the link.
  virtual void drain() {}

  // A short name for messages ("emulated K1", "hw:1,0,0", a path).
  virtual std::string name() const = 0;
};

}  // namespace k1
