#pragma once
// What the fuzz targets share: a failed invariant that aborts (libFuzzer
// and the replay both report it), MIDI input laid out in time, and the
// user's keys handed over whenever the program waits for them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/input/key_event.h"
#include "platform/links/midi_link.h"
#include "support/test_machine.h"

namespace k1::fuzzing {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// MIDI bytes as fuzz input: every byte goes on the wire as it is, one per
// wire slot, except 0xF5, a status byte no K1 sends, which escapes the
// next byte: F5 F5 is the byte F5 itself, F5 00 ends one answer of the
// K1 (the rest answers its next request), F5 n pauses n x 10 ms.
constexpr uint8_t escape_byte = 0xF5;
constexpr uint8_t answer_break = 0x00;
constexpr double pause_unit = 0.010;

struct timed_byte {
  uint8_t byte;
  double offset;  // seconds after the answer starts
};
using answer = std::vector<timed_byte>;

inline std::vector<answer> split_answers(std::span<const uint8_t> input) {
  std::vector<answer> answers(1);
  double offset = 0.0;
  for (size_t i = 0; i < input.size(); ++i) {
    uint8_t byte = input[i];
    if (byte == escape_byte) {
      if (++i == input.size()) break;
      const uint8_t escaped = input[i];
      if (escaped == answer_break) {
        answers.emplace_back();
        offset = 0.0;
        continue;
      }
      if (escaped != escape_byte) {
        offset += escaped * pause_unit;
        continue;
      }
    }
    answers.back().push_back({byte, offset});
    offset += midi_byte_seconds;
  }
  return answers;
}

// The inverse, for making seeds: bytes at the wire's pace, F5 escaped.
inline void append_escaped(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    out.push_back(b);
    if (b == escape_byte) out.push_back(escape_byte);
  }
}

// The K1's side of the cable for fuzzing: bytes scheduled at given times,
// handed over in time order; every System Exclusive message the program
// sends is passed to `on_message`. Leaner than the tests' scripted link,
// as a fuzz run schedules thousands of bytes per input.
class timed_link final : public midi_link {
 public:
  bool send(uint8_t byte, double when) override {
    if (byte == 0xF0) {
      outgoing_.assign(1, byte);
    } else if (!outgoing_.empty() && byte < 0xF8) {
      outgoing_.push_back(byte);
      if (byte == 0xF7) {
        const std::vector<uint8_t> message = std::move(outgoing_);
        outgoing_.clear();
        if (on_message) on_message(message, when + midi_byte_seconds);
      }
    }
    return true;
  }
  size_t receive(double now, uint8_t* out, size_t max) override {
    size_t n = 0;
    while (n < max && next_ < incoming_.size() && incoming_[next_].offset <= now) out[n++] = incoming_[next_++].byte;
    return n;
  }
  double next_arrival() const override { return next_ < incoming_.size() ? incoming_[next_].offset : never; }
  std::string name() const override { return "fuzz input"; }

  // Schedules an answer whose offsets count from `start`. Bytes already
  // due keep their place; a later answer interleaves by time.
  void schedule(double start, const answer& bytes) {
    const size_t old_end = incoming_.size();
    for (const timed_byte& b : bytes) incoming_.push_back({b.byte, start + b.offset});
    const auto by_time = [](const timed_byte& a, const timed_byte& b) { return a.offset < b.offset; };
    const auto first = incoming_.begin() + std::ptrdiff_t(next_);
    std::inplace_merge(first, incoming_.begin() + std::ptrdiff_t(std::max(old_end, next_)), incoming_.end(), by_time);
  }

  // The bytes handed over so far, in the order the program read them:
  // answers that overlap in time stand interleaved here.
  std::vector<uint8_t> delivered() const {
    std::vector<uint8_t> line;
    for (size_t i = 0; i < next_; ++i) line.push_back(incoming_[i].byte);
    return line;
  }

  std::function<void(const std::vector<uint8_t>& message, double sent_at)> on_message;

 private:
  std::vector<timed_byte> incoming_;  // offset holds the arrival time here
  size_t next_ = 0;
  std::vector<uint8_t> outgoing_;
};

// Thrown at a user wait once the script is used up: the flow did not
// return when the keys it was given should have ended it.
struct script_used_up {};

// Keys for the program, one step per wait for the user.
class key_script {
 public:
  explicit key_script(testing::test_machine& tm) : tm_(tm) {
    tm_.host.on_user_wait = [this] { take_turn(); };
  }
  ~key_script() { tm_.host.on_user_wait = nullptr; }
  key_script(const key_script&) = delete;
  key_script& operator=(const key_script&) = delete;

  void then(std::vector<key_event> keys) { steps_.push_back(std::move(keys)); }
  bool used_up() const { return steps_.empty(); }

 private:
  void take_turn() {
    if (steps_.empty()) throw script_used_up{};
    for (const key_event& k : steps_.front()) tm_.m.keys.press(k);
    steps_.pop_front();
  }
  testing::test_machine& tm_;
  std::deque<std::vector<key_event>> steps_;
};

}  // namespace k1::fuzzing
