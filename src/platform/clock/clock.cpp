/*
 * Turns the system's monotonic time into seconds counted from construction.
 */
#include "platform/clock/clock.h"

#include <time.h>

namespace k1 {
namespace {
double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

monotonic_clock::monotonic_clock() : origin_(monotonic_seconds()) {}

// Readings start near 1000, as virtual_clock's do, not at zero.
double monotonic_clock::now() const { return monotonic_seconds() - origin_ + 1000.0; }

}  // namespace k1
