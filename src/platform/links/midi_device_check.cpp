#include "platform/links/midi_device_check.h"

#include <linux/serial.h>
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
// Virtual consoles below minor 64 (tty0 is the one in front), the 8250
// serial lines from 64 on.
constexpr unsigned virtual_console_major = 4;
constexpr unsigned first_serial_minor = 64;
// 5,0 is /dev/tty (whatever terminal controls the opener), 5,1 the
// console, 5,2 /dev/ptmx (a new pty's master side).
constexpr unsigned tty_aux_major = 5;
constexpr unsigned controlling_tty_minor = 0;
constexpr unsigned console_minor = 1;
constexpr unsigned ptmx_minor = 2;
// The slave sides of ptys: Unix98 (/dev/pts/N) and BSD-style (/dev/ttyp0).
constexpr unsigned first_unix98_slave_major = 136;
constexpr unsigned last_unix98_slave_major = 143;
constexpr unsigned bsd_slave_major = 3;
// USB serial adapters: CDC ACM (/dev/ttyACM0) and usb-serial (/dev/ttyUSB0).
constexpr unsigned usb_acm_major = 166;
constexpr unsigned usb_serial_major = 188;

bool is_console(unsigned major, unsigned minor) {
  return (major == virtual_console_major && minor < first_serial_minor) ||
         (major == tty_aux_major && minor == console_minor);
}

// The master side of a fresh pty.
bool is_pty_multiplexer(unsigned major, unsigned minor) { return major == tty_aux_major && minor == ptmx_minor; }

// /dev/tty, which only opens as the program's own terminal: without one
// the open fails.
bool is_controlling_tty(unsigned major, unsigned minor) {
  return major == tty_aux_major && minor == controlling_tty_minor;
}

bool is_pty_slave(unsigned major) {
  return (major >= first_unix98_slave_major && major <= last_unix98_slave_major) || major == bsd_slave_major;
}

bool is_usb_serial(unsigned major) { return major == usb_acm_major || major == usb_serial_major; }

bool is_terminal(int fd) {
  termios mode{};
  return ::tcgetattr(fd, &mode) == 0;
}

bool answers_as_raw_midi(int fd) {
  int version = 0;
  return ::ioctl(fd, SNDRV_RAWMIDI_IOCTL_PVERSION, &version) == 0;
}

bool answers_as_serial_line(int fd) {
  serial_struct serial{};
  return ::ioctl(fd, TIOCGSERIAL, &serial) == 0;
}

// The descriptor judged is never its own witness: opened where a standard
// descriptor was closed, it would otherwise count as the program's own.
bool is_own_terminal(int fd, const struct stat& st, std::span<const int> own_fds) {
  // The session a terminal controls, asked of the terminal itself.
  if (::tcgetsid(fd) == ::getsid(0)) return true;
  for (const int own : own_fds) {
    if (own == fd) continue;
    struct stat own_st {};
    if (::fstat(own, &own_st) == 0 && S_ISCHR(own_st.st_mode) && own_st.st_rdev == st.st_rdev && is_terminal(own)) {
      return true;
    }
  }
  return false;
}

constexpr std::array<int, 3> standard_fds{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

std::string refusal_of_mode(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return refusal_of(midi_device_kind::regular_file);
  if (S_ISDIR(st.st_mode)) return refusal_of(midi_device_kind::directory);
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return refusal_of(midi_device_kind::other);
  if (S_ISCHR(st.st_mode)) {
    const unsigned ma = major(st.st_rdev);
    const unsigned mi = minor(st.st_rdev);
    if (is_console(ma, mi)) return refusal_of(midi_device_kind::console);
    if (is_pty_multiplexer(ma, mi) || is_controlling_tty(ma, mi)) {
      return refusal_of(midi_device_kind::other_terminal);
    }
  }
  return {};
}

midi_device_facts facts_of(int fd, std::span<const int> own_fds) {
  midi_device_facts f;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return f;
  if (S_ISREG(st.st_mode)) f.type = midi_device_facts::file_type::regular;
  if (S_ISDIR(st.st_mode)) f.type = midi_device_facts::file_type::directory;
  if (!S_ISCHR(st.st_mode)) return f;
  f.type = midi_device_facts::file_type::character_device;
  f.major = major(st.st_rdev);
  f.minor = minor(st.st_rdev);
  f.is_terminal = is_terminal(fd);
  if (f.is_terminal) {
    f.is_own_terminal = is_own_terminal(fd, st, own_fds);
    f.answers_serial = answers_as_serial_line(fd);
  } else if (f.major == alsa_major) {
    f.answers_raw_midi = answers_as_raw_midi(fd);
  }
  return f;
}

}  // namespace

midi_device_kind judge_midi_device(const midi_device_facts& f) {
  using type = midi_device_facts::file_type;
  if (f.type == type::regular) return midi_device_kind::regular_file;
  if (f.type == type::directory) return midi_device_kind::directory;
  if (f.type != type::character_device) return midi_device_kind::other;
  if (!f.is_terminal) {
    return f.major == alsa_major && f.answers_raw_midi ? midi_device_kind::raw_midi : midi_device_kind::other;
  }
  // System Exclusive written into the console would reach whoever reads it.
  if (is_console(f.major, f.minor)) return midi_device_kind::console;
  if (is_pty_multiplexer(f.major, f.minor)) return midi_device_kind::other_terminal;
  if (f.is_own_terminal) return midi_device_kind::own_terminal;
  if (is_pty_slave(f.major) || f.answers_serial || is_usb_serial(f.major)) return midi_device_kind::terminal;
  return midi_device_kind::other_terminal;
}

midi_device_kind kind_of_midi_device(int fd, std::span<const int> own_fds) {
  return judge_midi_device(facts_of(fd, own_fds));
}

midi_device_kind kind_of_midi_device(int fd) { return kind_of_midi_device(fd, standard_fds); }

std::string refusal_of(midi_device_kind kind) {
  switch (kind) {
    case midi_device_kind::terminal:
    case midi_device_kind::raw_midi: return {};
    case midi_device_kind::own_terminal: return "the program's own terminal, not a MIDI port";
    case midi_device_kind::console: return "a console, not a MIDI port";
    case midi_device_kind::other_terminal: return "not a serial line or MIDI port";
    case midi_device_kind::regular_file: return "a regular file, not a MIDI port";
    case midi_device_kind::directory: return "a directory, not a MIDI port";
    case midi_device_kind::other: break;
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
    if (std::string refusal = refusal_of_mode(st); !refusal.empty()) return refusal;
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
