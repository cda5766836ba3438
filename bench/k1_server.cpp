#include "k1_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace k1::bench {
namespace {
constexpr double byte_seconds = 10.0 / 31250.0;
}  // namespace

k1_server::k1_server() : k1_(clock_) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
  device_ = ptsname(master_);
  // Keep the slave open here too, so the link survives the program's own
  // open and close of it.
  const int slave = open(device_.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  thread_ = std::thread([this] { serve(); });
}

k1_server::~k1_server() {
  stop_ = true;
  thread_.join();
  close(master_);
}

void k1_server::start_span() {
  std::lock_guard lock(mutex_);
  span_ = span{};
}

k1_server::span k1_server::current() const {
  std::lock_guard lock(mutex_);
  return span_;
}

void k1_server::note_channel_bytes(const uint8_t* bytes, size_t n, double t) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0xF8) continue;  // real time, inside a message or not
    if (b == 0xF0) {
      in_sysex_ = true;
      continue;
    }
    if (in_sysex_ && b < 0x80) continue;
    in_sysex_ = false;
    if ((b & 0xF0) == 0x90 && span_.first_note_in == 0) {
      span_.first_note_in = t;
      span_.out_before_note = span_.last_out;
    }
  }
}

void k1_server::serve() {
  uint8_t buffer[4096];
  while (!stop_) {
    // Wakes for the next byte the synth puts on the wire, to the
    // microsecond, so what the program sees is what the wire would bring.
    const double next = k1_.next_arrival();
    const double wait = next == never ? 0.02 : std::clamp(next - clock_.now(), 0.0, 0.02);
    timespec limit{};
    limit.tv_nsec = long(wait * 1e9);
    pollfd p{master_, POLLIN, 0};
    ppoll(&p, 1, &limit, nullptr);
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      // Each byte is stamped when it is read: whole by then, its start one
      // byte time before. A program that sends faster than the wire shows
      // as such instead of being laid out at the wire's pace here.
      const double t = clock_.now();
      for (ssize_t i = 0; i < n; ++i) k1_.send(buffer[i], t - byte_seconds);
      std::lock_guard lock(mutex_);
      if (span_.bytes_in == 0) span_.first_in = t - byte_seconds;
      span_.last_in = t;
      span_.bytes_in += long(n);
      note_channel_bytes(buffer, size_t(n), t);
    }
    const size_t out = k1_.receive(clock_.now(), buffer, sizeof buffer);
    if (out > 0) {
      size_t done = 0;
      while (done < out) {
        const ssize_t w = write(master_, buffer + done, out - done);
        if (w > 0) done += size_t(w);
      }
      std::lock_guard lock(mutex_);
      span_.last_out = clock_.now();
      if (span_.bytes_out == 0) span_.first_out = span_.last_out;
      span_.bytes_out += long(out);
    }
  }
}

}  // namespace k1::bench
