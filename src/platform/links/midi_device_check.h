#pragma once
// Whether an opened path may carry MIDI. The decision is made on the open
// descriptor, never on the name beforehand, so what is judged is what
// would be written to: a bank file given by mistake is closed untouched.
#include <span>
#include <string>

namespace k1 {

enum class midi_device_kind {
  terminal,        // a serial line, a USB serial adapter, a pty's slave side
  raw_midi,        // an ALSA raw MIDI node, /dev/snd/midiC1D0
  own_terminal,    // the terminal the program itself runs in
  console,         // /dev/console, a virtual console (/dev/tty0, /dev/tty1 ...)
  other_terminal,  // any other terminal: /dev/tty, /dev/ptmx, a pty's master
  regular_file,
  directory,
  other,  // a FIFO, a socket, /dev/null, any other device
};

// What fstat and a few ioctls tell about an open descriptor: all the
// judgement below looks at, so every case can be tried without devices.
struct midi_device_facts {
  enum class file_type { regular, directory, character_device, other };
  file_type type = file_type::other;
  unsigned major = 0;  // of a device node
  unsigned minor = 0;
  bool is_terminal = false;       // tcgetattr answers
  bool is_own_terminal = false;   // the program's controlling terminal, or one on its own descriptors
  bool answers_serial = false;    // TIOCGSERIAL answers: a serial driver
  bool answers_raw_midi = false;  // the raw MIDI version ioctl answers
};

// Which kind a descriptor with these facts is: a pty's slave side, a
// serial line (TIOCGSERIAL answers, or a USB ACM or USB serial device)
// and an ALSA raw MIDI node may carry MIDI; the console and the virtual
// consoles, and every other terminal, may not.
midi_device_kind judge_midi_device(const midi_device_facts& facts);

// What `fd` is, asked of the descriptor. The program's own terminal is its controlling terminal or
// any terminal open on `own_fds`.
midi_device_kind kind_of_midi_device(int fd, std::span<const int> own_fds);
// With the standard input, output and error as the program's own.
midi_device_kind kind_of_midi_device(int fd);

// Why a device of this kind is no MIDI port, for the user; empty for the
// kinds a link may use.
std::string refusal_of(midi_device_kind kind);

// Why opening `path` failed with `error`, for the user: the refusal of
// what is there when it can be told, else the system's words.
std::string open_failure_of(const std::string& path, int error);

// Takes the device on `fd` (of `kind`) for this process alone, so that no
// two programs talk to the K1 at once: an exclusive flock, which every
// program that locks serial lines this way respects and which the system
// lets go of however the process ends; on a serial line also TIOCEXCL,
// which keeps out programs that take no lock. Empty when taken, else
// port_busy_text (midi_port_error.h).
std::string claim_midi_device(int fd, midi_device_kind kind);
// Before the descriptor of a claimed device is closed: what of the claim
// would outlast it (TIOCEXCL, while anyone else holds the line open).
void release_midi_device(int fd);

// A pseudo-terminal: a Unix98 pty slave, a BSD-style pair or /dev/ptmx.
bool is_pseudo_terminal(int fd);

}  // namespace k1
