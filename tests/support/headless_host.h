#pragma once
// A host with no terminal: the screen stays in memory, time is a virtual
// clock that jumps to wherever the program waits for.
#include <poll.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/machine/host.h"

namespace k1::testing {

class headless_host : public host {
 public:
  explicit headless_host(virtual_clock& time) : time_(time) {}

  void read_input(keyboard&, mouse_state&) override {}
  void present(const text_screen& screen, const mouse_state&) override {
    screen.note_shown();
    ++presents;
  }
  // A real descriptor (a pipe, a socket) is looked at, never waited for.
  std::vector<int> wait(double until, const std::vector<int>& fds, wait_reason reason) override {
    if (reason == wait_reason::user && on_user_wait) on_user_wait();
    if (until == never) until = time_.now() + 1.0;
    advance_to(until + oversleep);
    ++waits;
    std::vector<int> readable;
    for (int fd : fds) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) readable.push_back(fd);
    }
    return readable;
  }
  void sleep_until(double until) override { advance_to(until); }
  void animation_delay(double) override {}
  int video_mode() const override { return mode; }

  // Called when the program waits for the user; a test harness takes its
  // turn here.
  std::function<void()> on_user_wait;
  // A program that never waits for the user again would hang the test:
  // past this virtual time the host gives up.
  double give_up_at = never;
  // Each wait ends this much later than asked, as a sleep on a busy
  // machine does.
  double oversleep = 0.0;
  int mode = 3;
  int presents = 0;
  int waits = 0;

 private:
  void advance_to(double t) {
    time_.advance_to(t);
    if (time_.now() > give_up_at) throw std::runtime_error("the program never waited for the user again");
  }
  virtual_clock& time_;
};

}  // namespace k1::testing
