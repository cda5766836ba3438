#pragma once
// The PC a run is built on, all but its host and its files: the bus with
// the MPU-401 card on it when there is a link, and the link behind the
// card. The full screen puts its terminal in front of these, a subcommand
// a quiet host; either way the card and the link are made the same.
#include <memory>

#include "platform/bus/io_bus.h"
#include "platform/bus/mpu401_card.h"
#include "platform/clock/clock.h"
#include "platform/pc/link_choice.h"

namespace k1 {

constexpr uint16_t card_port = 0x330;

class pc_parts {
 public:
  pc_parts(const clock& time, midi_side side);
  ~pc_parts();
  pc_parts(const pc_parts&) = delete;
  pc_parts& operator=(const pc_parts&) = delete;

  io_bus& bus() { return bus_; }
  bool has_card() const { return card_ != nullptr; }

  // Waits until the link has put out what it holds (a serial line's or
  // ALSA's output buffer), so that nothing sent is still on its way when
  // the run ends.
  void drain_link();

 private:
  midi_side side_;
  io_bus bus_;
  std::unique_ptr<mpu401_card> card_;
};

}  // namespace k1
