#pragma once
// Finding and opening the MIDI port the user names: ALSA raw MIDI names
// and paths of byte devices.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/links/midi_link.h"

namespace k1 {

enum class port_kind { alsa, byte_device };

// A name with a slash, or one that names an existing file, is a byte
// device; anything else ("hw:1,0,0", "virtual", "default", names from the
// ALSA configuration) goes to ALSA.
port_kind classify_midi_port(std::string_view name, bool names_a_file);

// "hw:C,D,S", the ALSA name of a raw MIDI subdevice.
std::string alsa_port_name(int card, int device, int subdevice);
// Card and device of "hw:C,D" or "hw:C,D,S"; nothing for other names.
std::optional<std::pair<int, int>> alsa_card_device(std::string_view name);
// Card and device of a raw MIDI node's file name, "midiC1D0".
std::optional<std::pair<int, int>> raw_midi_node(std::string_view file_name);

// Opens the named port; throws midi_port_error (a one-line message naming
// it, and the reason alone) when it cannot be opened or is no MIDI port.
std::unique_ptr<midi_link> open_midi_port(const std::string& name);

// The port K1TONQUILL_MIDI names; nothing when it is unset or empty.
std::optional<std::string> midi_port_from_environment();
// K1TONQUILL_MIDI when set, else the first hardware port, else "" (none).
std::string default_midi_port();

}  // namespace k1
