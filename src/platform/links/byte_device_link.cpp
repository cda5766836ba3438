#include "platform/links/byte_device_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/links/midi_device_check.h"
#include "platform/links/midi_port_error.h"
#include "platform/links/serial_speed.h"
#include "platform/links/tty_restore_hooks.h"

namespace k1 {
namespace {

constexpr unsigned midi_baud = 31250;
// How long a full output buffer may hold one byte before it counts as lost.
// At wire pace the buffer drains in far less; longer means nobody reads.
constexpr int write_wait_ms = 200;

bool is_socket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

byte_device_link::byte_device_link(std::string path) : path_(std::move(path)), name_(path_) {
  std::string error;
  if (!open_path(error)) throw midi_port_error(name_, error);
}

byte_device_link::byte_device_link(int fd, std::string name) : name_(std::move(name)) {
  if (fd < 0) throw std::runtime_error("cannot open MIDI port " + name_ + ": no descriptor");
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  take_over(fd);
}

byte_device_link::~byte_device_link() { close_device(); }

bool byte_device_link::open_path(std::string& error) {
  const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = open_failure_of(path_, errno);
    return false;
  }
  // Judged on what was opened, also when the name is opened again after
  // the device went away: a file put in its place is never written to.
  const midi_device_kind kind = kind_of_midi_device(fd);
  error = refusal_of(kind);
  if (error.empty()) error = claim_midi_device(fd, kind);
  if (!error.empty()) {
    ::close(fd);
    return false;
  }
  take_over(fd);
  return true;
}

void byte_device_link::take_over(int fd) {
  fd_ = fd;
  is_socket_ = is_socket(fd);
  is_tty_ = isatty(fd) == 1 && tcgetattr(fd, &saved_) == 0;
  speed_ = line_speed::not_a_terminal;
  if (!is_tty_) return;
  const tty_restore_hooks& hooks = current_tty_restore_hooks();
  if (hooks.register_tty != nullptr) hooks.register_tty(fd, saved_);
  make_raw();
  if (is_pseudo_terminal(fd)) {
    speed_ = line_speed::pseudo_terminal;
  } else {
    speed_ = set_serial_speed(fd, midi_baud) ? line_speed::midi_speed : line_speed::as_configured;
  }
}

// Eight data bits, every byte value as it is: no echo, no line editing, no
// CR/LF translation, no XON/XOFF or RTS/CTS, modem lines ignored.
void byte_device_link::make_raw() {
  termios mode = saved_;
  cfmakeraw(&mode);
  mode.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  mode.c_iflag |= IGNBRK;
  mode.c_cflag &= ~tcflag_t(CRTSCTS | CSTOPB | PARENB | HUPCL);
  mode.c_cflag |= CLOCAL | CREAD | CS8;
  // VMIN 1: with nothing waiting a read says EAGAIN; VMIN 0 would return
  // 0, which cannot be told from a hang-up.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &mode);
}

void byte_device_link::close_device() {
  if (fd_ < 0) return;
  if (is_tty_) {
    // Fails harmlessly on a device that has gone.
    tcsetattr(fd_, TCSANOW, &saved_);
    const tty_restore_hooks& hooks = current_tty_restore_hooks();
    if (hooks.unregister_tty != nullptr) hooks.unregister_tty(fd_);
  }
  if (!path_.empty()) release_midi_device(fd_);
  ::close(fd_);
  fd_ = -1;
  is_tty_ = false;
}

size_t byte_device_link::receive(double, uint8_t* out, size_t max) {
  if (fd_ < 0 || max == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, out, max);
    if (n > 0) return size_t(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // End of file or a hang-up: the device has gone; from now on silence.
    close_device();
    return 0;
  }
}

bool byte_device_link::send(uint8_t byte, double) { return send_block(&byte, 1, 0.0) == 1; }

size_t byte_device_link::send_block(const uint8_t* bytes, size_t count, double) {
  if (fd_ < 0) {
    std::string error;
    if (path_.empty() || !open_path(error)) return 0;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        is_socket_ ? ::send(fd_, bytes + done, count - done, MSG_NOSIGNAL) : ::write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_writable()) continue;
      return done;
    }
    close_device();
    return done;
  }
  return done;
}

void byte_device_link::discard_input(double) {
  if (fd_ < 0) return;
  // A terminal drops its whole input queue in one call; anything else is
  // read away, within a bound, so that a source that never stops cannot
  // hold the program here.
  if (is_tty_ && tcflush(fd_, TCIFLUSH) == 0) return;
  constexpr int most_reads = 64;
  uint8_t scrap[4096];
  for (int i = 0; i < most_reads && fd_ >= 0; ++i) {
    if (receive(0.0, scrap, sizeof scrap) < sizeof scrap) return;
  }
}

// True when the device can take a byte again soon; false when it stays
// full (the byte is lost) or has gone (then the link is closed).
bool byte_device_link::wait_writable() {
  pollfd p{fd_, POLLOUT, 0};
  for (;;) {
    const int r = ::poll(&p, 1, write_wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      close_device();
      return false;
    }
    return true;
  }
}

void byte_device_link::drain() {
  if (fd_ >= 0 && is_tty_) tcdrain(fd_);
}

}  // namespace k1
