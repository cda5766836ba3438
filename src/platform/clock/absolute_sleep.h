#pragma once
// Sleeping to a moment of a clock rather than for a while: the moment is
// turned into an absolute deadline on the system's monotonic clock, so an
// interrupted or late sleep never moves the next one.
#include <functional>

#include "platform/clock/clock.h"

namespace k1 {

// Sleeps until `time` reads `until` (at once when it already does, never
// for `never`). A signal interrupts the sleep: `after_signal` runs (it may
// throw to end the wait), then the sleep goes on to the same deadline.
void sleep_until_moment(const clock& time, double until, const std::function<void()>& after_signal = {});

}  // namespace k1
