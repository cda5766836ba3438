/*
 * Waits on the given descriptors with ppoll, turning an absolute deadline on the clock into a
 * relative timeout.
 */
#include "platform/pc/quiet_host.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/clock/absolute_sleep.h"

namespace k1 {
namespace {

constexpr int colour_text_mode = 3;

timespec interval_of(double seconds) {
  timespec t{};
  // A deadline already past gives a zero timeout, so ppoll checks the descriptors and returns at
  // once.
  if (!(seconds > 0)) return t;
  t.tv_sec = time_t(seconds);
  // For 2.25 seconds this leaves 2 in tv_sec and 250000000 here.
  t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
  return t;
}

}  // namespace

std::vector<int> quiet_host::wait(double until, const std::vector<int>& fds, wait_reason) {
  std::vector<pollfd> polled;
  for (int fd : fds) {
    if (fd >= 0) polled.push_back({fd, POLLIN, 0});
  }
  timespec timeout{};
  // Left null, it lets ppoll block without a time limit.
  timespec* limit = nullptr;
  if (until != never) {
    timeout = interval_of(until - time_.now());
    limit = &timeout;
  }
  // A signal ends the wait early; the caller looks at the clock again.
  const int ready = ::ppoll(polled.data(), nfds_t(polled.size()), limit, nullptr);
  std::vector<int> readable;
  if (ready <= 0) return readable;
  for (const pollfd& p : polled) {
    // Hang-ups and errors are reported even though only POLLIN was requested.
    if (p.revents != 0) readable.push_back(p.fd);
  }
  return readable;
}

void quiet_host::sleep_until(double until) { sleep_until_moment(time_, until); }

int quiet_host::video_mode() const { return colour_text_mode; }

}  // namespace k1
