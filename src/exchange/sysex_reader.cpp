#include "exchange/sysex_reader.h"

#include "exchange/k1_messages.h"

namespace k1 {

sysex_event sysex_reader::end_current(sysex_event why) {
  last_.swap(current_);
  current_.clear();
  return why;
}

sysex_event sysex_reader::feed(uint8_t byte) {
  if (sysex::is_real_time(byte)) return sysex_event::none;

  if (byte == sysex::start) {
    const bool cut = state_ == state::reading;
    const sysex_event event = cut ? end_current(sysex_event::broken) : sysex_event::none;
    current_.assign(1, byte);
    state_ = state::reading;
    return event;
  }

  if (byte == sysex::end) {
    const state was = state_;
    state_ = state::idle;
    if (was != state::reading) return sysex_event::none;  // a stray end, or the end of a skipped message
    current_.push_back(byte);
    return end_current(sysex_event::message);
  }

  if (byte >= 0x80) {
    // Any other status byte ends a message, as it does for every receiver.
    const state was = state_;
    state_ = state::idle;
    if (was != state::reading) return sysex_event::none;
    return end_current(sysex_event::broken);
  }

  if (state_ != state::reading) return sysex_event::none;
  // Room is kept for the F7: a message of the limit's length is whole.
  if (current_.size() + 1 >= longest_sysex_message) {
    state_ = state::skipping;
    return end_current(sysex_event::too_long);
  }
  current_.push_back(byte);
  return sysex_event::none;
}

void sysex_reader::clear() {
  state_ = state::idle;
  current_.clear();
  last_.clear();
}

}  // namespace k1
