/*
 * Blocks until input arrives or, with a trap key pending, sleeps one short bounded turn and then
 * pumps.
 */
#include "kit/user_wait.h"

#include <algorithm>

namespace k1 {

void wait_for_user(machine& m) {
  if (!m.keys.trap_pending()) {
    m.wait_for_input(never);
    return;
  }
  m.present();
  const double until = std::min(m.time_of_day() + poll_interval, m.bus().next_event());
  m.terminal().wait(until, m.bus().wait_fds(), wait_reason::user);
  m.pump();
}

}  // namespace k1
