#pragma once
// Whether an opened path may carry MIDI. The decision is made on the open
// descriptor, never on the name beforehand, so what is judged is what
// would be written to: a bank file given by mistake is closed untouched.
#include <span>
#include <string>

namespace k1 {

enum class midi_device_kind {
  terminal,       // a serial line, a USB serial adapter, a pty
  raw_midi,       // an ALSA raw MIDI node, /dev/snd/midiC1D0
  own_terminal,   // the terminal the program itself runs in
  regular_file,
  directory,
  other,          // a FIFO, a socket, /dev/null, any other device
};

// What `fd` is. The program's own terminal is its controlling terminal or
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
