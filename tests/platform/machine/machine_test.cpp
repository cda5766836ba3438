#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace k1 {
namespace {

using testing::test_machine;

TEST(machine, the_polling_point_runs_a_pending_trap_handler) {
  test_machine t;
  int runs = 0;
  t.m.keys.bind_trap(1, [&] { ++runs; });
  t.m.keys.trap_on(1);
  t.m.keys.press(function_key(1));
  t.m.poll();
  EXPECT_EQ(runs, 1);
}

TEST(machine, waiting_for_input_never_runs_a_trap_handler) {
  test_machine t;
  int runs = 0;
  t.m.keys.bind_trap(1, [&] { ++runs; });
  t.m.keys.trap_on(1);
  t.m.keys.press(function_key(1));
  t.m.wait_for_input(t.clock.now() + 1.0);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(t.m.keys.trap_pending());
}

// A transfer waits at the polling point for the link and the clock; a
// key the user typed meanwhile is for the menu after it, and must not
// turn every wait into a return at once (a core spinning until the end).
TEST(machine, a_waiting_key_ends_a_users_wait_but_not_a_timed_one) {
  test_machine t;
  t.host.on_user_wait = [] {};
  t.m.keys.press(char_key('x'));
  const double start = t.clock.now();
  t.m.poll(wait_reason::user);
  EXPECT_EQ(t.clock.now(), start);
  t.m.poll(wait_reason::timed);
  EXPECT_GT(t.clock.now(), start);
  EXPECT_TRUE(t.m.keys.has_key()) << "the key stays for whoever reads keys next";
}

TEST(machine, a_pause_lasts_its_seconds_on_the_clock) {
  test_machine t;
  const double start = t.clock.now();
  t.m.pause(2);
  EXPECT_GE(t.clock.now() - start, 2.0);
  EXPECT_LT(t.clock.now() - start, 2.1);
}

TEST(machine, a_key_ends_a_pause_at_once_and_is_consumed) {
  test_machine t;
  t.host.on_user_wait = [] {};
  t.m.keys.press(char_key('x'));
  const double start = t.clock.now();
  t.m.pause(2);
  EXPECT_LT(t.clock.now() - start, 0.5);
  EXPECT_FALSE(t.m.keys.has_key());
}

TEST(machine, a_trapped_key_ends_a_pause_and_its_handler_waits_for_the_polling_point) {
  test_machine t;
  int runs = 0;
  t.m.keys.bind_trap(10, [&] { ++runs; });
  t.m.keys.trap_on(10);
  t.m.keys.press(function_key(10));
  const double start = t.clock.now();
  t.m.pause(2);
  EXPECT_EQ(runs, 0);
  EXPECT_LT(t.clock.now() - start, 0.5);
  t.m.poll();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace k1
