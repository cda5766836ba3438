// The host of the subcommands: it waits on the descriptors it is given and
// the clock, and on nothing of a terminal.
#include "platform/pc/quiet_host.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "support/pipe_pair.h"

namespace k1 {
namespace {

using testing::pipe_pair;

TEST(quiet_host, a_wait_ends_with_the_descriptors_that_turned_readable_or_hung_up) {
  const virtual_clock time;
  quiet_host host(time);
  pipe_pair waiting, quiet, gone;
  ASSERT_EQ(write(waiting.fds[1], "x", 1), 1);
  gone.close_writer();
  // However far off the limit, what is readable ends the wait at once.
  EXPECT_EQ(host.wait(never, {quiet.fds[0], waiting.fds[0], -1, gone.fds[0]}, wait_reason::timed),
            (std::vector<int>{waiting.fds[0], gone.fds[0]}));
  // With nothing readable, a limit already reached ends it with none.
  EXPECT_EQ(host.wait(time.now(), {quiet.fds[0]}, wait_reason::timed), std::vector<int>{});
  EXPECT_EQ(host.wait(time.now() - 5.0, {}, wait_reason::timed), std::vector<int>{});
}

// The standard input is never looked at: a key typed into the terminal a
// command was started from stays there for the shell.
TEST(quiet_host, standard_input_is_no_part_of_a_wait) {
  const virtual_clock time;
  quiet_host host(time);
  pipe_pair typed;
  ASSERT_EQ(write(typed.fds[1], "q", 1), 1);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(typed.fds[0], STDIN_FILENO), STDIN_FILENO);
  keyboard keys;
  mouse_state mouse;
  host.read_input(keys, mouse);
  const std::vector<int> woke = host.wait(time.now(), {}, wait_reason::timed);
  char c = 0;
  const ssize_t still_there = read(STDIN_FILENO, &c, 1);
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_FALSE(keys.has_key());
  EXPECT_TRUE(woke.empty());
  EXPECT_EQ(still_there, 1);
  EXPECT_EQ(c, 'q');
}

TEST(quiet_host, a_sleep_until_a_time_gone_by_returns_at_once) {
  virtual_clock time;
  quiet_host host(time);
  host.sleep_until(time.now() - 1.0);
  host.sleep_until(time.now());
  host.sleep_until(never);
  EXPECT_EQ(host.video_mode(), 3);
}

}  // namespace
}  // namespace k1
