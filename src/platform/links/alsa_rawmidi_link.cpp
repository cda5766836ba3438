#include "platform/links/alsa_rawmidi_link.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/links/midi_port_error.h"

namespace k1 {
namespace {

// As in the byte device link: how long a full output buffer may hold a byte.
constexpr int write_wait_ms = 200;

constexpr const char* sequencer_device = "/dev/snd/seq";

// The ports of type "virtual" ("virtual", "virtual:MERGE=0", or a name of
// the user's configuration defined so) are made by the ALSA sequencer.
bool made_by_the_sequencer(const std::string& port) {
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0) return false;
  bool virtual_port = false;
  snd_config_t* definition = nullptr;
  if (snd_config_search_definition(top, "rawmidi", port.c_str(), &definition) >= 0) {
    snd_config_t* type = nullptr;
    const char* type_name = nullptr;
    if (snd_config_search(definition, "type", &type) >= 0 && snd_config_get_string(type, &type_name) >= 0) {
      virtual_port = std::string_view(type_name) == "virtual";
    }
    snd_config_delete(definition);
  }
  snd_config_unref(top);
  return virtual_port;
}

// Without the sequencer's device ALSA says only "No such file or
// directory", which names no file the user could look for.
std::string open_failure_of(const std::string& port, int error) {
  // ALSA lets one program at a time have a raw MIDI port.
  if (error == -EBUSY) return port_busy_text;
  if (error == -ENOENT && ::access(sequencer_device, F_OK) != 0 && made_by_the_sequencer(port)) {
    return std::string("the ALSA sequencer is missing (no ") + sequencer_device + ")";
  }
  return snd_strerror(error);
}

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
  if (const int error = open_port(); error < 0) throw midi_port_error(port_, open_failure_of(port_, error));
}

alsa_rawmidi_link::~alsa_rawmidi_link() { close_port(); }

int alsa_rawmidi_link::open_port() {
  const int r = snd_rawmidi_open(&in_, &out_, port_.c_str(), SND_RAWMIDI_NONBLOCK);
  if (r < 0) {
    in_ = out_ = nullptr;
    return r;
  }
  const std::vector<pollfd> fds = descriptors_of(in_);
  in_fd_ = fds.empty() ? -1 : fds.front().fd;
  return 0;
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
  if (out_ == nullptr && open_port() < 0) return 0;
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
