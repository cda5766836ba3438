#include "platform/links/midi_device_check.h"

#include <sound/asound.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/links/midi_port_error.h"

namespace k1 {
namespace {

// The character major of every ALSA device node (control, PCM, raw MIDI,
// sequencer, timer); the raw MIDI ones are told apart by their ioctls.
constexpr unsigned alsa_major = 116;
// /dev/tty: whatever terminal controls the process that opens it.
constexpr unsigned tty_major = 5;
constexpr unsigned controlling_tty_minor = 0;

bool is_terminal(int fd) {
  termios mode{};
  return ::tcgetattr(fd, &mode) == 0;
}

bool answers_as_raw_midi(int fd) {
  int version = 0;
  return ::ioctl(fd, SNDRV_RAWMIDI_IOCTL_PVERSION, &version) == 0;
}

bool is_own_terminal(int fd, const struct stat& st, std::span<const int> own_fds) {
  if (major(st.st_rdev) == tty_major && minor(st.st_rdev) == controlling_tty_minor) return true;
  // The session a terminal controls, asked of the terminal itself.
  if (::tcgetsid(fd) == ::getsid(0)) return true;
  for (const int own : own_fds) {
    struct stat own_st {};
    if (::fstat(own, &own_st) == 0 && S_ISCHR(own_st.st_mode) && own_st.st_rdev == st.st_rdev && is_terminal(own)) {
      return true;
    }
  }
  return false;
}

constexpr std::array<int, 3> standard_fds{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

std::string refusal_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return refusal_of(midi_device_kind::regular_file);
  if (S_ISDIR(mode)) return refusal_of(midi_device_kind::directory);
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return refusal_of(midi_device_kind::other);
  return {};
}

}  // namespace

midi_device_kind kind_of_midi_device(int fd, std::span<const int> own_fds) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return midi_device_kind::other;
  if (S_ISREG(st.st_mode)) return midi_device_kind::regular_file;
  if (S_ISDIR(st.st_mode)) return midi_device_kind::directory;
  if (!S_ISCHR(st.st_mode)) return midi_device_kind::other;
  if (is_terminal(fd)) {
    return is_own_terminal(fd, st, own_fds) ? midi_device_kind::own_terminal : midi_device_kind::terminal;
  }
  if (major(st.st_rdev) == alsa_major && answers_as_raw_midi(fd)) return midi_device_kind::raw_midi;
  return midi_device_kind::other;
}

midi_device_kind kind_of_midi_device(int fd) { return kind_of_midi_device(fd, standard_fds); }

std::string refusal_of(midi_device_kind kind) {
  switch (kind) {
    case midi_device_kind::terminal:
    case midi_device_kind::raw_midi:
      return {};
    case midi_device_kind::own_terminal:
      return "the program's own terminal, not a MIDI port";
    case midi_device_kind::regular_file:
      return "a regular file, not a MIDI port";
    case midi_device_kind::directory:
      return "a directory, not a MIDI port";
    case midi_device_kind::other:
      break;
  }
  return "not a MIDI port or serial line";
}

std::string open_failure_of(const std::string& path, int error) {
  if (error == ENOENT) return "no such file";
  // A raw MIDI node, or a serial line under TIOCEXCL, already open elsewhere.
  if (error == EBUSY) return port_busy_text;
  if (error == EISDIR) return refusal_of(midi_device_kind::directory);
  // Only the wording: the open has failed already, whatever is there now.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (std::string refusal = refusal_of_mode(st.st_mode); !refusal.empty()) return refusal;
  }
  return std::strerror(error);
}

}  // namespace k1

namespace k1 {

bool is_pseudo_terminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return (m >= 136 && m <= 143) || m == 2 || m == 3 || (m == 5 && minor(st.st_rdev) == 2);
}

// TIOCEXCL is left off a pty: its flag lives as long as the pty's master,
// so a run killed outright would leave the pty shut to everyone but root.
// A serial line's flag goes with its last close.
std::string claim_midi_device(int fd, midi_device_kind kind) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return port_busy_text;
  if (kind == midi_device_kind::terminal && !is_pseudo_terminal(fd)) ::ioctl(fd, TIOCEXCL);
  return {};
}

void release_midi_device(int fd) {
  if (::isatty(fd) == 1 && !is_pseudo_terminal(fd)) ::ioctl(fd, TIOCNXCL);
}

}  // namespace k1
