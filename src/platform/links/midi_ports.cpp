#include "platform/links/midi_ports.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/environment/environment_variables.h"
#include "platform/links/alsa_rawmidi_link.h"
#include "platform/links/byte_device_link.h"
#include "platform/links/port_listing.h"

namespace k1 {
namespace {

// A decimal number at the front of `text`, taken off it.
std::optional<int> take_number(std::string_view& text) {
  int value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads a minus sign, so negative numbers are refused here. On failure the text is
  // left as it was; on success "1,0" becomes ",0".
  if (error != std::errc() || stop == text.data() || value < 0) return std::nullopt;
  text.remove_prefix(size_t(stop - text.data()));
  return value;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

port_kind classify_midi_port(std::string_view name, bool names_a_file) {
  if (name.find('/') != std::string_view::npos || names_a_file) return port_kind::byte_device;
  return port_kind::alsa;
}

std::string alsa_port_name(int card, int device, int subdevice) {
  return "hw:" + std::to_string(card) + "," + std::to_string(device) + "," + std::to_string(subdevice);
}

std::optional<std::pair<int, int>> alsa_card_device(std::string_view name) {
  if (!take_prefix(name, "hw:")) return std::nullopt;
  const std::optional<int> card = take_number(name);
  if (!card || !take_prefix(name, ",")) return std::nullopt;
  const std::optional<int> device = take_number(name);
  if (!device) return std::nullopt;
  // The subdevice is optional and its value is dropped, but a comma must be followed by a number:
  // "hw:1,0" and "hw:1,0,2" both give card 1, device 0, while "hw:1,0," gives nothing.
  if (take_prefix(name, ",") && !take_number(name)) return std::nullopt;
  if (!name.empty()) return std::nullopt;
  return std::pair{*card, *device};
}

std::optional<std::pair<int, int>> raw_midi_node(std::string_view file_name) {
  if (!take_prefix(file_name, "midiC")) return std::nullopt;
  const std::optional<int> card = take_number(file_name);
  if (!card || !take_prefix(file_name, "D")) return std::nullopt;
  const std::optional<int> device = take_number(file_name);
  if (!device || !file_name.empty()) return std::nullopt;
  return std::pair{*card, *device};
}

std::unique_ptr<midi_link> open_midi_port(const std::string& name) {
  if (name.empty()) throw std::runtime_error("no MIDI port named");
  std::error_code error;
  // A bare name is looked up in the current directory. The error_code form does not throw on a
  // path that cannot be examined; it counts as no file, and a name without a slash then goes to
  // ALSA.
  const bool names_a_file = std::filesystem::exists(name, error);
  if (classify_midi_port(name, names_a_file) == port_kind::byte_device) {
    return std::make_unique<byte_device_link>(name);
  }
  return std::make_unique<alsa_rawmidi_link>(name);
}

std::optional<std::string> midi_port_from_environment() {
  std::optional<std::string> named = environment_value(environment::midi_port);
  if (!named || named->empty()) return std::nullopt;
  return named;
}

std::string default_midi_port() {
  // The name from the environment is returned unchecked, without a survey of the ports; a bad one
  // shows up when it is opened.
  if (std::optional<std::string> named = midi_port_from_environment()) return *named;
  const std::vector<std::string> ports = list_midi_ports();
  return ports.empty() ? std::string() : ports.front();
}

}  // namespace k1
