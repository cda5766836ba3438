#include "platform/pc/pc_parts.h"

namespace k1 {

pc_parts::pc_parts(const clock& time, midi_side side) : side_(std::move(side)), bus_(time) {
  if (side_.link) card_ = std::make_unique<mpu401_card>(bus_, side_.link.get(), side_.irq, card_port, side_.paced);
}

// The card goes before the bus it hangs on and the link behind it.
pc_parts::~pc_parts() { card_.reset(); }

void pc_parts::drain_link() {
  if (side_.link) side_.link->drain();
}

}  // namespace k1
