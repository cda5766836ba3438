#pragma once
// Waiting for System Exclusive messages from the K1: the bytes of the
// driver's receive buffer fed through the reader, against limits on the
// time of day. Every wait of the exchange (presence answer, dump, write
// answer, the pause between blocks) is this one.
#include <functional>
#include <limits>

#include "exchange/sysex_reader.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"

namespace k1 {

struct wait_limits {
  // Outside a message: the wait ends when none has begun by then.
  double start_by = never;
  // Inside one: the wait ends once this long passes without one of its
  // bytes (real-time bytes are none of its bytes).
  double quiet_for = never;
  // The wait never lasts past this, whatever comes.
  double end_by = never;
  // A key pressed meanwhile is taken and dropped, as a pause takes it.
  bool drop_keys = false;
  // Called each time the wait has read all that had come and is about to
  // block: where a long message can tell how far it has got.
  std::function<void()> caught_up = {};
};

enum class wait_end {
  event,      // the reader reported something: see event() and reader().last()
  timed_out,  // a limit passed first
  overrun,    // the receive buffer overflowed: bytes are lost
};

class message_wait {
 public:
  message_wait(mpu_driver& mpu, machine& m) : mpu_(mpu), m_(m) {}

  // Reads until the reader reports an event or a limit passes. The bytes
  // already waiting when a limit is found passed are still read, no more,
  // so that a late look at the clock loses nothing that had arrived and a
  // steady stream of bytes cannot hold the wait open.
  wait_end next(const wait_limits& limits);
  // Reads only what is waiting now, without waiting.
  wait_end next_waiting();

  sysex_event event() const { return event_; }
  const sysex_reader& reader() const { return reader_; }
  // Empties the receive buffer and forgets any message under way.
  void clear_input();

  mpu_driver& mpu() { return mpu_; }
  double now() { return m_.time_of_day(); }

 private:
  double limit_of(const wait_limits& limits) const;
  bool feed(int16_t byte, double now);
  wait_end read_what_is_waiting();

  mpu_driver& mpu_;
  machine& m_;
  sysex_reader reader_;
  sysex_event event_ = sysex_event::none;
  double last_message_byte_ = -std::numeric_limits<double>::infinity();
};

// Sends `bytes` one after the other through the driver.
void put_bytes(mpu_driver& mpu, std::span<const uint8_t> bytes);

}  // namespace k1
