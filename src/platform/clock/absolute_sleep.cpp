/*
 * Converts the time left on the given clock into one fixed system deadline, then sleeps towards
 * it.
 */
#include "platform/clock/absolute_sleep.h"

#include <time.h>

#include <cerrno>

namespace k1 {
namespace {

constexpr long nanoseconds_a_second = 1000000000L;

timespec monotonic_deadline(double seconds_from_now) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto whole = time_t(seconds_from_now);
  deadline.tv_sec += whole;
  deadline.tv_nsec += long((seconds_from_now - double(whole)) * 1e9);
  // Both parts are below a second, so one carry is enough: 0.7 s plus 0.5 s becomes 1 s and 0.2 s.
  if (deadline.tv_nsec >= nanoseconds_a_second) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= nanoseconds_a_second;
  }
  return deadline;
}

}  // namespace

void sleep_until_moment(const clock& time, double until, const std::function<void()>& after_signal) {
  // Infinity must not reach the conversion to time_t.
  if (until == never || !(until > time.now())) return;
  const timespec deadline = monotonic_deadline(until - time.now());
  // The error comes back as the result, not in errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    if (after_signal) after_signal();
  }
}

}  // namespace k1
