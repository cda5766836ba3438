#pragma once
// A MIDI cable with something wrong in it, between the card and the
// emulated K1: it can rewrite what the K1 puts on the wire (garbage,
// another maker's messages, bytes added or damaged) or come apart after
// a number of bytes, as a pulled plug or a dying USB interface does. A
// link that has come apart reads as silence and refuses every byte, as
// the byte device link does when its far side closes.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/links/midi_link.h"

namespace k1::testing {

class faulty_link final : public midi_link {
 public:
  explicit faulty_link(midi_link& far_side) : far_side_(far_side) {}

  bool send(uint8_t byte, double when) override;
  size_t receive(double now, uint8_t* out, size_t max) override;
  double next_arrival() const override;
  std::string name() const override { return "faulty cable to " + far_side_.name(); }

  // Each byte from the far side goes through this on its way in and may
  // come out as any number of bytes; unset, bytes pass unchanged.
  using rewrite_fn = std::function<void(uint8_t byte, std::vector<uint8_t>& out)>;
  rewrite_fn rewrite;

  // The link comes apart once this many bytes have come in, or gone out;
  // -1 never.
  long part_after_received = -1;
  long part_after_sent = -1;

  bool parted() const { return parted_; }
  long bytes_received() const { return received_; }
  long bytes_sent() const { return sent_; }

 private:
  void take_from_far_side(double now);

  midi_link& far_side_;
  std::deque<uint8_t> incoming_;
  double incoming_since_ = 0.0;
  bool parted_ = false;
  long received_ = 0;
  long sent_ = 0;
};

// Rewrites for the cases the tests try.
namespace rewrites {
// Everything the K1 sends becomes note messages and data bytes: no
// System Exclusive message ever starts.
faulty_link::rewrite_fn noise_instead();
// Each message's maker byte becomes `maker` (0x41 Roland, 0x43 Yamaha).
faulty_link::rewrite_fn maker_becomes(uint8_t maker);
// Another maker's complete message arrives just before the K1's first one.
faulty_link::rewrite_fn foreign_message_first();
// `extra` data bytes are added before the F7 of every message.
faulty_link::rewrite_fn longer_by(int extra);
// Byte number `at` of the first message (the F0 is 0) is replaced by `with`.
faulty_link::rewrite_fn replace_byte(int at, uint8_t with);
}  // namespace rewrites

}  // namespace k1::testing
