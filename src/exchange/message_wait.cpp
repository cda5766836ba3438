/*
 * Feeds the driver's received bytes through the reader until it reports an event, a time limit
 * passes or the buffer overflows. next and next_waiting both forget the previous event first and
 * pass each byte to feed, which also notes when the last message byte came; limit_of measures
 * silence from that time.
 */
#include "exchange/message_wait.h"

#include <algorithm>

#include "exchange/k1_messages.h"

namespace k1 {

double message_wait::limit_of(const wait_limits& limits) const {
  // Example: a last byte at 5.0 with quiet_for 2.0 gives 7.0, unless end_by is earlier.
  const double own = reader_.inside_message() ? last_message_byte_ + limits.quiet_for : limits.start_by;
  return std::min(own, limits.end_by);
}

bool message_wait::feed(int16_t byte, double now) {
  const auto b = uint8_t(byte);
  if (!sysex::is_real_time(b)) last_message_byte_ = now;
  event_ = reader_.feed(b);
  return event_ != sysex_event::none;
}

wait_end message_wait::read_what_is_waiting() {
  // The count is taken once, so bytes arriving during the loop cannot prolong it.
  for (int left = mpu_.count(); left > 0; --left) {
    const int16_t byte = mpu_.mpu_get_byte();
    if (byte < 0) break;
    if (feed(byte, m_.time_of_day())) return wait_end::event;
  }
  return mpu_.overflowed() ? wait_end::overrun : wait_end::timed_out;
}

wait_end message_wait::next(const wait_limits& limits) {
  event_ = sysex_event::none;
  for (;;) {
    if (mpu_.overflowed()) return wait_end::overrun;
    const double now = m_.time_of_day();
    if (now > limit_of(limits)) return read_what_is_waiting();
    const int16_t byte = mpu_.mpu_get_byte();
    if (byte >= 0) {
      if (feed(byte, now)) return wait_end::event;
      continue;
    }
    if (limits.drop_keys) {
      while (m_.keys.has_key()) m_.keys.take_key();
    }
    if (limits.caught_up) limits.caught_up();
    m_.poll(wait_reason::timed);
  }
}

wait_end message_wait::next_waiting() {
  event_ = sysex_event::none;
  if (mpu_.overflowed()) return wait_end::overrun;
  return read_what_is_waiting();
}

void message_wait::clear_input() {
  mpu_.mpu_clear_input();
  reader_.clear();
  event_ = sysex_event::none;
}

void put_bytes(mpu_driver& mpu, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) mpu.mpu_put_byte(b);
}

}  // namespace k1
