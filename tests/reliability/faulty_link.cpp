/*
 * Relays bytes between a midi_link user and the far side, and injects faults on the way. Outgoing
 * bytes are counted and forwarded at once; incoming ones are pulled in chunks, counted, passed
 * through the rewrite and queued until the caller reads them. Both directions share one parted
 * flag, which is never cleared. The rewrites are closures that see one byte at a time, so those
 * that need context carry it between calls.
 */
#include "reliability/faulty_link.h"

#include <array>
#include <memory>

namespace k1::testing {

bool faulty_link::send(uint8_t byte, double when) {
  // Tested before counting: with 4, four bytes go out and the fifth is refused.
  if (part_after_sent >= 0 && sent_ >= part_after_sent) parted_ = true;
  if (parted_) return false;
  ++sent_;
  return far_side_.send(byte, when);
}

void faulty_link::take_from_far_side(double now) {
  std::array<uint8_t, 256> chunk{};
  std::vector<uint8_t> rewritten;
  for (;;) {
    const size_t n = far_side_.receive(now, chunk.data(), chunk.size());
    for (size_t i = 0; i < n && !parted_; ++i) {
      if (part_after_received >= 0 && received_ >= part_after_received) {
        parted_ = true;
        break;
      }
      ++received_;
      rewritten.clear();
      if (rewrite) {
        rewrite(chunk[i], rewritten);
      } else {
        rewritten.push_back(chunk[i]);
      }
      // Only an empty queue takes a new time, so next_arrival() reports the oldest waiting byte.
      if (incoming_.empty()) incoming_since_ = now;
      incoming_.insert(incoming_.end(), rewritten.begin(), rewritten.end());
    }
    // A full chunk may mean more is waiting; a short one ends the loop.
    if (n < chunk.size() || parted_) return;
  }
}

size_t faulty_link::receive(double now, uint8_t* out, size_t max) {
  // Bytes queued before the parting can still be read after it.
  if (!parted_) take_from_far_side(now);
  size_t n = 0;
  while (n < max && !incoming_.empty()) {
    out[n++] = incoming_.front();
    incoming_.pop_front();
  }
  return n;
}

double faulty_link::next_arrival() const {
  if (!incoming_.empty()) return incoming_since_;
  return parted_ ? never : far_side_.next_arrival();
}

namespace rewrites {

faulty_link::rewrite_fn noise_instead() {
  // The same noise on every run.
  auto state = std::make_shared<uint32_t>(12345u);
  auto count = std::make_shared<int>(0);
  return [state, count](uint8_t, std::vector<uint8_t>& out) {
    *state = *state * 1103515245u + 12345u;
    const uint8_t data = uint8_t((*state >> 16) & 0x7F);
    // Calls 0, 3, 6 and so on give 0x90; the rest stay below 0x80.
    out.push_back((*count)++ % 3 == 0 ? uint8_t(0x90) : data);
  };
}

faulty_link::rewrite_fn maker_becomes(uint8_t maker) {
  // Held by pointer so that copies of the std::function share one state.
  auto after_start = std::make_shared<bool>(false);
  return [after_start, maker](uint8_t byte, std::vector<uint8_t>& out) {
    out.push_back(*after_start && byte == 0x40 ? maker : byte);
    *after_start = byte == 0xF0;
  };
}

faulty_link::rewrite_fn foreign_message_first() {
  auto sent = std::make_shared<bool>(false);
  return [sent](uint8_t byte, std::vector<uint8_t>& out) {
    if (byte == 0xF0 && !*sent) {
      // A Roland data set message, as another synth on the chain sends it.
      out.insert(out.end(), {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
      *sent = true;
    }
    out.push_back(byte);
  };
}

faulty_link::rewrite_fn longer_by(int extra) {
  return [extra](uint8_t byte, std::vector<uint8_t>& out) {
    if (byte == 0xF7) out.insert(out.end(), size_t(extra), uint8_t(0x11));
    out.push_back(byte);
  };
}

faulty_link::rewrite_fn replace_byte(int at, uint8_t with) {
  auto position = std::make_shared<int>(-1);
  return [position, at, with](uint8_t byte, std::vector<uint8_t>& out) {
    // Later F0 bytes don't restart the count, so at most one byte is replaced.
    if (byte == 0xF0 && *position < 0) *position = 0;
    const bool here = *position == at;
    if (*position >= 0) ++*position;
    out.push_back(here ? with : byte);
  };
}

}  // namespace rewrites
}  // namespace k1::testing
