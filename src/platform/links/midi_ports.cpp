#include "platform/links/midi_ports.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/links/alsa_rawmidi_link.h"
#include "platform/links/byte_device_link.h"

namespace k1 {
namespace {

constexpr const char* raw_midi_directory = "/dev/snd";

// A decimal number at the front of `text`, taken off it.
std::optional<int> take_number(std::string_view& text) {
  int value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop == text.data() || value < 0) return std::nullopt;
  text.remove_prefix(size_t(stop - text.data()));
  return value;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Subdevices of one stream of a raw MIDI device; 0 when it has none.
unsigned subdevices(snd_ctl_t* ctl, int device, snd_rawmidi_stream_t stream) {
  snd_rawmidi_info_t* info = nullptr;
  if (snd_rawmidi_info_malloc(&info) < 0) return 0;
  snd_rawmidi_info_set_device(info, unsigned(device));
  snd_rawmidi_info_set_subdevice(info, 0);
  snd_rawmidi_info_set_stream(info, stream);
  const unsigned count = snd_ctl_rawmidi_info(ctl, info) < 0 ? 0 : snd_rawmidi_info_get_subdevices_count(info);
  snd_rawmidi_info_free(info);
  return count;
}

void add_ports_of_card(int card, std::vector<std::string>& ports) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) return;
  int device = -1;
  while (snd_ctl_rawmidi_next_device(ctl, &device) >= 0 && device >= 0) {
    // The K1 needs both directions.
    const unsigned both = std::min(subdevices(ctl, device, SND_RAWMIDI_STREAM_OUTPUT),
                                   subdevices(ctl, device, SND_RAWMIDI_STREAM_INPUT));
    for (unsigned sub = 0; sub < both; ++sub) ports.push_back(alsa_port_name(card, device, int(sub)));
  }
  snd_ctl_close(ctl);
}

std::vector<std::string> alsa_hardware_ports() {
  silence_alsa_errors();
  std::vector<std::string> ports;
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0) add_ports_of_card(card, ports);
  return ports;
}

std::vector<std::string> raw_midi_nodes() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(raw_midi_directory, error)) {
    if (raw_midi_node(entry.path().filename().string())) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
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

std::vector<std::string> merge_port_lists(const std::vector<std::string>& alsa_ports,
                                          const std::vector<std::string>& node_paths) {
  std::set<std::pair<int, int>> listed;
  for (const std::string& name : alsa_ports) {
    if (const auto cd = alsa_card_device(name)) listed.insert(*cd);
  }
  std::vector<std::string> ports = alsa_ports;
  for (const std::string& path : node_paths) {
    const auto cd = raw_midi_node(std::filesystem::path(path).filename().string());
    if (cd && !listed.contains(*cd)) ports.push_back(path);
  }
  return ports;
}

std::vector<std::string> list_midi_ports() { return merge_port_lists(alsa_hardware_ports(), raw_midi_nodes()); }

std::unique_ptr<midi_link> open_midi_port(const std::string& name) {
  if (name.empty()) throw std::runtime_error("no MIDI port named");
  std::error_code error;
  const bool names_a_file = std::filesystem::exists(name, error);
  if (classify_midi_port(name, names_a_file) == port_kind::byte_device) {
    return std::make_unique<byte_device_link>(name);
  }
  return std::make_unique<alsa_rawmidi_link>(name);
}

std::optional<std::string> midi_port_from_environment() {
  const char* named = std::getenv("K1TONQUILL_MIDI");
  if (named == nullptr || *named == '\0') return std::nullopt;
  return named;
}

std::string default_midi_port() {
  if (std::optional<std::string> named = midi_port_from_environment()) return *named;
  const std::vector<std::string> ports = list_midi_ports();
  return ports.empty() ? std::string() : ports.front();
}

}  // namespace k1
