#pragma once
// The user's terminal as the PC's screen, keyboard and mouse, through
// ncursesw. The last frame stays on the normal screen when the program
// ends, with the shell prompt below it.
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/machine/host.h"
#include "platform/terminal/terminal_restore.h"

namespace k1 {

class terminal_host final : public host {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error with a message for the user when there is none.
  explicit terminal_host(const clock& time);
  ~terminal_host() override;
  terminal_host(const terminal_host&) = delete;
  terminal_host& operator=(const terminal_host&) = delete;

  // These throw terminal_signal after a terminate signal (see
  // terminal_restore_guard), and as SIGHUP when the terminal hangs up.
  void read_input(keyboard& keys, mouse_state& mouse) override;
  void present(const text_screen& screen, const mouse_state& mouse) override;
  std::vector<int> wait(double until, const std::vector<int>& fds, wait_reason reason) override;
  void sleep_until(double until) override;
  void animation_delay(double seconds) override;
  int video_mode() const override;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace k1
