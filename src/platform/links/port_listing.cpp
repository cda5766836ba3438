#include "platform/links/port_listing.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "platform/links/alsa_rawmidi_link.h"
#include "platform/links/midi_ports.h"

namespace k1 {
namespace {

constexpr const char* raw_midi_directory = "/dev/snd";
constexpr const char* tty_class_directory = "/sys/class/tty";
constexpr const char* device_directory = "/dev";
constexpr const char* listing_header = "Dir Device    Name\n";
// "hw:C,D,S" with one-digit numbers, the width `amidi -l` aligns to.
constexpr size_t device_column_width = 8;

// Names come from USB descriptors and drivers: nothing in them may reach
// the terminal as a control.
std::string printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c < ' ' || c > '~') c = '?';
  }
  return out;
}

// Each result is two characters wide, which keeps the device column in line.
std::string direction_of(bool input, bool output) {
  if (input && output) return "IO";
  if (input) return "I ";
  if (output) return " O";
  return "  ";
}

std::string listing_line(bool input, bool output, const std::string& device, const std::string& name) {
  std::string line = direction_of(input, output) + "  " + printable(device);
  // The 4 is the two direction characters and two spaces, so "hw:1,0,0" fills the line to 12
  // exactly. A longer device, such as a path, is not cut; it pushes the name to the right.
  if (line.size() < 4 + device_column_width) line.resize(4 + device_column_width, ' ');
  line += "  " + printable(name);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string port_name_of(const alsa_subdevice& s) {
  // Shows the subdevice name only where it adds something, as "name: subdevice"; an equal or empty
  // one would only repeat or leave a dangling colon.
  if (s.subdevice_name.empty() || s.subdevice_name == s.name) return s.name;
  if (s.name.empty()) return s.subdevice_name;
  return s.name + ": " + s.subdevice_name;
}

// What ALSA says of a whole device, for its node's line.
struct device_summary {
  bool input = false;
  bool output = false;
  std::string name;
};

// Merges the directions of all the device's subdevices: one with input only and one with output
// only make the node "IO". The name is that of the first match; with no match there is no summary.
std::optional<device_summary> summary_of(const port_survey& survey, std::pair<int, int> card_device) {
  std::optional<device_summary> found;
  for (const alsa_subdevice& s : survey.alsa) {
    if (std::pair{s.card, s.device} != card_device) continue;
    if (!found) found = device_summary{false, false, s.name};
    found->input = found->input || s.input;
    found->output = found->output || s.output;
  }
  return found;
}

std::optional<std::pair<int, int>> node_card_device(const std::string& path) {
  return raw_midi_node(std::filesystem::path(path).filename().string());
}

// "ttyS2" before "ttyS10": runs of digits compare as numbers.
bool natural_less(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ei = i;
      size_t ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])) != 0) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])) != 0) ++ej;
      // The runs are compared as text, with no conversion, so a long one cannot overflow. Without
      // leading zeros the longer run is the larger number: "2" comes before "10" by length, and
      // "10" before "12" by the plain comparison of equal lengths.
      std::string_view na(a.data() + i, ei - i);
      std::string_view nb(b.data() + j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name has run out with all before it equal, so the one with less left comes first: "ttyS"
  // before "ttyS1". Names equal to the end give false both ways, as std::sort requires.
  return a.size() - i < b.size() - j;
}

// --- ALSA ---

unsigned subdevice_count(snd_ctl_t* ctl, int device, snd_rawmidi_stream_t stream) {
  snd_rawmidi_info_t* info = nullptr;
  if (snd_rawmidi_info_malloc(&info) < 0) return 0;
  snd_rawmidi_info_set_device(info, unsigned(device));
  snd_rawmidi_info_set_subdevice(info, 0);
  snd_rawmidi_info_set_stream(info, stream);
  // Asking about subdevice 0 also tells how many the stream has. An error is taken as none, which
  // is how a device lacking this direction ends up with a count of 0.
  const unsigned count = snd_ctl_rawmidi_info(ctl, info) < 0 ? 0 : snd_rawmidi_info_get_subdevices_count(info);
  snd_rawmidi_info_free(info);
  return count;
}

void describe_subdevice(snd_ctl_t* ctl, alsa_subdevice& s) {
  snd_rawmidi_info_t* info = nullptr;
  if (snd_rawmidi_info_malloc(&info) < 0) return;
  snd_rawmidi_info_set_device(info, unsigned(s.device));
  snd_rawmidi_info_set_subdevice(info, unsigned(s.subdevice));
  // A subdevice with both directions is described by its output side. If the query fails, both
  // names stay empty and the subdevice is still listed.
  snd_rawmidi_info_set_stream(info, s.output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT);
  if (snd_ctl_rawmidi_info(ctl, info) >= 0) {
    s.name = snd_rawmidi_info_get_name(info);
    s.subdevice_name = snd_rawmidi_info_get_subdevice_name(info);
  }
  snd_rawmidi_info_free(info);
}

void add_subdevices_of_card(int card, std::vector<alsa_subdevice>& found) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) return;
  int device = -1;
  while (snd_ctl_rawmidi_next_device(ctl, &device) >= 0 && device >= 0) {
    const unsigned outputs = subdevice_count(ctl, device, SND_RAWMIDI_STREAM_OUTPUT);
    const unsigned inputs = subdevice_count(ctl, device, SND_RAWMIDI_STREAM_INPUT);
    for (unsigned sub = 0; sub < std::max(outputs, inputs); ++sub) {
      alsa_subdevice s{.card = card,
                       .device = device,
                       .subdevice = int(sub),
                       .input = sub < inputs,
                       .output = sub < outputs,
                       .name = {},
                       .subdevice_name = {}};
      describe_subdevice(ctl, s);
      found.push_back(std::move(s));
    }
  }
  snd_ctl_close(ctl);
}

std::vector<alsa_subdevice> alsa_subdevices() {
  silence_alsa_errors();
  std::vector<alsa_subdevice> found;
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0) add_subdevices_of_card(card, found);
  return found;
}

// The driver of a tty's device. Newer kernels put a generic port and its
// controller of the bus "serial-base" in between; the one above them
// names the hardware.
std::string driver_behind(std::filesystem::path device) {
  constexpr int generic_levels = 2;
  // Looks at the device itself and at most two levels above it. A level without a driver link ends
  // the search with an empty name, which the listing shows as plain "serial line".
  for (int level = 0; level <= generic_levels; ++level) {
    std::error_code e;
    const std::filesystem::path driver = std::filesystem::read_symlink(device / "driver", e);
    if (e) return {};
    if (driver.string().find("/bus/serial-base/") == std::string::npos) return driver.filename().string();
    // The path goes through the "device" symlink, so ".." has to be left for the system to resolve
    // from the link's target. parent_path() would only strip the text and land back in the tty
    // class directory.
    device /= "..";
  }
  return {};
}

}  // namespace

std::vector<std::string> raw_midi_nodes_in(const std::filesystem::path& directory) {
  std::vector<std::string> paths;
  std::error_code error;
  // A directory that is missing or cannot be opened gives an empty range here, and so an empty
  // list.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (raw_midi_node(entry.path().filename().string())) paths.push_back(entry.path().string());
  }
  // Directory order is unspecified, so sorting keeps the result steady. This is plain text order:
  // midiC10D0 comes before midiC2D0.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<serial_line> serial_lines_in(const std::filesystem::path& class_tty, const std::filesystem::path& dev) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(class_tty, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code e;
    // Virtual consoles and ptys have no device behind them.
    if (!std::filesystem::exists(entry.path() / "device", e)) continue;
    if (!std::filesystem::exists(dev / name, e)) continue;
    names.push_back(name);
  }
  // Sorted as bare names, before the directory is put in front and the driver looked up.
  std::sort(names.begin(), names.end(), natural_less);
  std::vector<serial_line> lines;
  for (const std::string& name : names) {
    lines.push_back({(dev / name).string(), driver_behind(class_tty / name / "device")});
  }
  return lines;
}

port_survey survey_ports(bool with_serial_lines) {
  port_survey survey;
  survey.alsa = alsa_subdevices();
  survey.raw_midi_nodes = raw_midi_nodes_in(raw_midi_directory);
  if (with_serial_lines) survey.serial_lines = serial_lines_in(tty_class_directory, device_directory);
  return survey;
}

std::string format_port_listing(const port_survey& survey) {
  // Nothing found gives an empty string, not a lone header, so the caller can tell the two apart.
  if (survey.alsa.empty() && survey.raw_midi_nodes.empty() && survey.serial_lines.empty()) return {};
  std::string text = listing_header;
  for (const alsa_subdevice& s : survey.alsa) {
    text += listing_line(s.input, s.output, alsa_port_name(s.card, s.device, s.subdevice), port_name_of(s));
  }
  for (const std::string& path : survey.raw_midi_nodes) {
    const auto card_device = node_card_device(path);
    const auto summary = card_device ? summary_of(survey, *card_device) : std::nullopt;
    if (summary) {
      text += listing_line(summary->input, summary->output, path, summary->name);
    } else {
      // ALSA reported no subdevice for this node, so its directions are unknown and the column
      // stays blank.
      text += listing_line(false, false, path, "raw MIDI device");
    }
  }
  for (const serial_line& line : survey.serial_lines) {
    text += listing_line(true, true, line.path,
                         line.driver.empty() ? std::string("serial line") : "serial line (" + line.driver + ")");
  }
  return text;
}

std::vector<std::string> usable_ports(const port_survey& survey) {
  std::vector<std::string> ports;
  std::set<std::pair<int, int>> described;
  for (const alsa_subdevice& s : survey.alsa) {
    // Recorded even when the subdevice lacks a direction. Otherwise an input-only device, passed
    // over in the next test, would come back through its node in the loop below.
    described.insert({s.card, s.device});
    // The K1 needs both directions.
    if (s.input && s.output) ports.push_back(alsa_port_name(s.card, s.device, s.subdevice));
  }
  for (const std::string& path : survey.raw_midi_nodes) {
    const auto card_device = node_card_device(path);
    // A node ALSA did not report is offered by its path; the slash in it makes open_midi_port
    // treat it as a byte device.
    if (card_device && !described.contains(*card_device)) ports.push_back(path);
  }
  return ports;
}

// usable_ports does not read the serial lines, so the survey skips looking for them. A serial line
// is therefore not picked as the default port; the user has to name it.
std::vector<std::string> list_midi_ports() { return usable_ports(survey_ports(false)); }

}  // namespace k1
