#pragma once
// A host with no terminal: the screen stays in memory, time is a virtual
// clock that jumps to wherever the program waits for.
#include <functional>
#include <stdexcept>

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
  void wait(double until, const std::vector<int>&, wait_reason reason) override {
    if (reason == wait_reason::user && on_user_wait) on_user_wait();
    if (until == never) until = time_.now() + 1.0;
    advance_to(until);
    ++waits;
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
