#include "platform/pc/link_choice.h"

#include <exception>

#include "platform/environment/environment_variables.h"
#include "platform/links/emulated_k1.h"
#include "platform/links/midi_port_error.h"
#include "platform/links/midi_ports.h"

namespace k1 {
namespace {

chosen_side failure(std::string problem, bool bad_usage = false) {
  chosen_side c;
  c.problem = std::move(problem);
  c.bad_usage = bad_usage;
  return c;
}

chosen_side emulated(const std::string& text, const clock& time) {
  const std::optional<k1_options> options = parse_k1_options(text);
  if (!options) return failure("bad emulation options \"" + text + "\" (see --help)", true);
  midi_side side;
  side.irq = options->irq;
  side.paced = !options->fast;
  side.link = std::make_unique<emulated_k1>(time, *options);
  chosen_side c;
  c.side = std::move(side);
  return c;
}

// `named_as` is how the user named the port ("--midi PATH",
// "K1TONQUILL_MIDI=PATH"); empty for a port found by looking.
chosen_side opened(const std::string& port, const std::string& named_as) {
  midi_side side;
  try {
    side.link = open_midi_port(port);
  } catch (const midi_port_error& e) {
    chosen_side c = failure(named_as.empty() ? std::string(e.what()) : named_as + ": " + e.reason());
    // Busy is recognised by the text of the reason, so it must equal port_busy_text exactly.
    c.busy = e.reason() == port_busy_text;
    return c;
  } catch (const std::exception& e) {
    // The message names the port already.
    return failure(e.what());
  }
  chosen_side c;
  c.side = std::move(side);
  return c;
}

}  // namespace

chosen_side choose_midi_side(const link_choice& choice, const clock& time) {
  switch (choice.midi) {
    case midi_choice::emulate: return emulated(choice.emulate_options, time);
    case midi_choice::port: return opened(choice.port, "--midi " + choice.port);
    case midi_choice::automatic: break;
  }
  if (const std::optional<std::string> named = midi_port_from_environment()) {
    return opened(*named, std::string(environment::midi_port.name) + "=" + *named);
  }
  const std::string found = default_midi_port();
  if (found.empty()) {
    chosen_side none;
    none.side = midi_side{};
    return none;
  }
  return opened(found, "");
}

}  // namespace k1
