#include "cli/k1_station.h"

#include <stdexcept>

#include "mpu/mpu_probe.h"

namespace k1 {
namespace {

const clock& time_of(const command_context& c) {
  if (c.time == nullptr || c.waits == nullptr) throw std::logic_error("a command reaching the K1 without a clock");
  return *c.time;
}

midi_side side_for(const command_context& c, const link_choice& choice) {
  chosen_side chosen = choose_midi_side(choice, time_of(c));
  if (chosen.side) return std::move(*chosen.side);
  // A port another program has is a failure of the moment, as a K1 that
  // does not answer is; one that cannot be opened at all is named wrong,
  // as the full screen takes it.
  if (chosen.busy) throw command_failure(command_failure::kind::file, chosen.problem);
  fail_usage(chosen.problem);
}

}  // namespace

link_choice link_choice_of(const parsed_arguments& a) {
  link_choice choice;
  const auto midi = a.options.find(midi_option.name);
  const auto emulate = a.options.find(emulate_option.name);
  if (midi != a.options.end() && emulate != a.options.end()) fail_usage("use only one of --midi and --emulate");
  if (midi != a.options.end()) {
    if (midi->second.empty()) fail_usage("--midi needs a port name (see k1tonquill --list-ports)");
    choice.midi = midi_choice::port;
    choice.port = midi->second;
  } else if (emulate != a.options.end()) {
    choice.midi = midi_choice::emulate;
    choice.emulate_options = emulate->second;
  }
  return choice;
}

k1_station::k1_station(command_context& c, const link_choice& choice)
    : parts_(time_of(c), side_for(c, choice)), machine_(*c.waits, *c.time, parts_.bus(), c.files), mpu_(parts_.bus()) {
  if (!parts_.has_card() || !find_mpu(mpu_)) {
    throw command_failure(command_failure::kind::file,
                          "no MIDI interface: name one with --midi PORT or K1TONQUILL_MIDI (see k1tonquill "
                          "--list-ports)");
  }
}

k1_station::~k1_station() = default;

}  // namespace k1
