#pragma once
// Which MIDI link a run talks to the K1 through, as every way into the
// program takes it: --midi PORT, --emulate[=OPTIONS], or neither
// (K1TONQUILL_MIDI, else the first hardware port, else none at all).
#include <memory>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/links/midi_link.h"

namespace k1 {

enum class midi_choice { automatic, port, emulate };

struct link_choice {
  midi_choice midi = midi_choice::automatic;
  std::string port;             // with midi_choice::port
  std::string emulate_options;  // with midi_choice::emulate, as written after "="
};

constexpr int default_card_irq = 2;

// What sits on the card's MIDI side.
struct midi_side {
  std::unique_ptr<midi_link> link;  // null: no card at all
  int irq = default_card_irq;
  bool paced = true;
};

struct chosen_side {
  std::optional<midi_side> side;  // nothing: it cannot be had, `problem` says why
  // One line for after "k1tonquill: ", naming the port as the user named
  // it ("--midi PATH: port busy", "K1TONQUILL_MIDI=PATH: no such file").
  std::string problem;
  bool bad_usage = false;  // the options were wrong, not the port
  bool busy = false;       // the port is there but another program has it
};

// Opens the link the choice names. Without a choice: K1TONQUILL_MIDI,
// else the first hardware port, else a side with no link.
chosen_side choose_midi_side(const link_choice& choice, const clock& time);

}  // namespace k1
