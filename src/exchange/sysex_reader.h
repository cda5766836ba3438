#pragma once
// The one way the program reads System Exclusive messages off the wire:
// fed one byte at a time, it says when a message is complete, when one was
// broken off and when one grew too long. Real-time bytes (F8 to FF) may
// fall between any two bytes of a message and are no part of it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace k1 {

// The longest message the program takes in: an All Data bank file's worth.
constexpr size_t longest_sysex_message = 8092;

enum class sysex_event {
  none,      // nothing to report yet
  message,   // a whole message, F0 to F7
  broken,    // a message cut off by another status byte (an F0 starts the next)
  too_long,  // a message past the limit; the rest of it, up to its F7, is skipped
};

class sysex_reader {
 public:
  sysex_event feed(uint8_t byte);

  // The message the last event was about: whole after `message`, as far
  // as it got after `broken` and `too_long`.
  std::span<const uint8_t> last() const { return last_; }
  // A message has begun and not ended (or a too long one is being skipped).
  bool inside_message() const { return state_ != state::idle; }
  // The message being read so far (nothing while a too long one is
  // skipped): how far a dump has come before its end.
  std::span<const uint8_t> so_far() const {
    return state_ == state::reading ? std::span<const uint8_t>(current_) : std::span<const uint8_t>();
  }
  void clear();

 private:
  enum class state { idle, reading, skipping };
  sysex_event end_current(sysex_event why);

  state state_ = state::idle;
  std::vector<uint8_t> current_;
  std::vector<uint8_t> last_;
};

}  // namespace k1
