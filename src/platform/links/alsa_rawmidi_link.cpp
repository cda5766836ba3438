#include "platform/links/alsa_rawmidi_link.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace k1 {
namespace {

// As in the byte device link: how long a full output buffer may hold a byte.
constexpr int write_wait_ms = 200;

void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

std::vector<pollfd> descriptors_of(snd_rawmidi_t* r) {
  const int count = snd_rawmidi_poll_descriptors_count(r);
  std::vector<pollfd> fds(size_t(count > 0 ? count : 0));
  if (!fds.empty()) snd_rawmidi_poll_descriptors(r, fds.data(), unsigned(fds.size()));
  return fds;
}

}  // namespace

void silence_alsa_errors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(quiet_alsa_error); });
}

alsa_rawmidi_link::alsa_rawmidi_link(std::string port) : port_(std::move(port)) {
  silence_alsa_errors();
  std::string error;
  if (!open_port(error)) throw std::runtime_error("cannot open MIDI port " + port_ + ": " + error);
}

alsa_rawmidi_link::~alsa_rawmidi_link() { close_port(); }

bool alsa_rawmidi_link::open_port(std::string& error) {
  const int r = snd_rawmidi_open(&in_, &out_, port_.c_str(), SND_RAWMIDI_NONBLOCK);
  if (r < 0) {
    in_ = out_ = nullptr;
    error = snd_strerror(r);
    return false;
  }
  const std::vector<pollfd> fds = descriptors_of(in_);
  in_fd_ = fds.empty() ? -1 : fds.front().fd;
  return true;
}

void alsa_rawmidi_link::close_port() {
  if (in_ != nullptr) snd_rawmidi_close(in_);
  if (out_ != nullptr) snd_rawmidi_close(out_);
  in_ = out_ = nullptr;
  in_fd_ = -1;
}

size_t alsa_rawmidi_link::receive(double, uint8_t* out, size_t max) {
  if (in_ == nullptr || max == 0) return 0;
  for (;;) {
    const ssize_t n = snd_rawmidi_read(in_, out, max);
    if (n > 0) return size_t(n);
    if (n == -EINTR) continue;
    if (n == -EAGAIN || n == 0) return 0;
    // The port has gone (unplugged): from now on silence.
    close_port();
    return 0;
  }
}

bool alsa_rawmidi_link::send(uint8_t byte, double) { return send_block(&byte, 1, 0.0) == 1; }

size_t alsa_rawmidi_link::send_block(const uint8_t* bytes, size_t count, double) {
  if (out_ == nullptr) {
    std::string error;
    if (!open_port(error)) return 0;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n = snd_rawmidi_write(out_, bytes + done, count - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n == -EINTR) continue;
    if (n == -EAGAIN || n == 0) {
      if (wait_writable()) continue;
      return done;
    }
    close_port();
    return done;
  }
  return done;
}

void alsa_rawmidi_link::discard_input(double) {
  if (in_ != nullptr) snd_rawmidi_drop(in_);
}

bool alsa_rawmidi_link::wait_writable() {
  std::vector<pollfd> fds = descriptors_of(out_);
  if (fds.empty()) return false;
  for (;;) {
    const int r = ::poll(fds.data(), nfds_t(fds.size()), write_wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    unsigned short events = 0;
    snd_rawmidi_poll_descriptors_revents(out_, fds.data(), unsigned(fds.size()), &events);
    if (events & (POLLERR | POLLHUP | POLLNVAL)) {
      close_port();
      return false;
    }
    return (events & POLLOUT) != 0;
  }
}

void alsa_rawmidi_link::drain() {
  if (out_ != nullptr) snd_rawmidi_drain(out_);
}

}  // namespace k1
