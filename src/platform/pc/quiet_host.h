#pragma once
// A host without a terminal, for the subcommands: nothing is drawn and no
// key ever comes; waits block on the link's descriptors and the clock
// alone. It never reads, writes or changes the terminal the command was
// started from, if there is one at all (cron, a pipe, CI).
#include <vector>

#include "platform/clock/clock.h"
#include "platform/machine/host.h"

namespace k1 {

class quiet_host final : public host {
 public:
  explicit quiet_host(const clock& time) : time_(time) {}

  void read_input(keyboard&, mouse_state&) override {}
  void present(const text_screen&, const mouse_state&) override {}
  // Those of `fds` that turned readable (or hung up) before `until`.
  std::vector<int> wait(double until, const std::vector<int>& fds, wait_reason reason) override;
  void sleep_until(double until) override;
  void animation_delay(double) override {}
  int video_mode() const override;

 private:
  const clock& time_;
};

}  // namespace k1
