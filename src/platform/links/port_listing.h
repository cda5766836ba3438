#pragma once
// The MIDI ports this machine offers, listed the way `amidi -l` lists
// them, and the port used when the user names none.
#include <filesystem>
#include <string>
#include <vector>

namespace k1 {

// One raw MIDI subdevice as ALSA describes it.
struct alsa_subdevice {
  int card = 0;
  int device = 0;
  int subdevice = 0;
  bool input = false;
  bool output = false;
  std::string name;            // the device's (in practice the card's) name
  std::string subdevice_name;  // the port's own name; may be empty
};

// A serial line with a device behind it, which a MIDI adapter can sit on.
struct serial_line {
  std::string path;    // "/dev/ttyUSB0"
  std::string driver;  // "ftdi_sio"; empty when unknown
};

// Everything the listing shows, gathered once.
struct port_survey {
  std::vector<alsa_subdevice> alsa;
  std::vector<std::string> raw_midi_nodes;  // /dev/snd/midiC*D*, sorted
  std::vector<serial_line> serial_lines;    // only when asked for
};

// Asks ALSA and looks in /dev/snd; with `with_serial_lines` also in
// /sys/class/tty.
port_survey survey_ports(bool with_serial_lines);

// The /dev/snd/midiC*D* entries of `directory`, sorted.
std::vector<std::string> raw_midi_nodes_in(const std::filesystem::path& directory);
// The lines of `class_tty` (/sys/class/tty) that have a device behind
// them and a node in `dev`, in natural order (ttyS2 before ttyS10).
std::vector<serial_line> serial_lines_in(const std::filesystem::path& class_tty, const std::filesystem::path& dev);

// The listing for --list-ports: the header "Dir Device    Name", then one
// line a port: its direction (IO, I or O), the name to give --midi, and
// its names. Empty when the survey found nothing.
std::string format_port_listing(const port_survey& survey);

// The ports the program can use by itself, in order of preference: ALSA
// subdevices that both send and receive, then the nodes of devices ALSA
// did not describe.
std::vector<std::string> usable_ports(const port_survey& survey);

// usable_ports() of this machine.
std::vector<std::string> list_midi_ports();

}  // namespace k1
