// A command that must finish a step before it ends: the first ending
// signal waits for it, a second does not.
#include "platform/pc/deferred_ending.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/command_signals.h"

namespace k1 {
namespace {

constexpr int went_on = 42;  // the child reached the end of its body

struct child_end {
  int status = 0;
  std::string err;
};

// Runs `body` in a child under the command's signal guard, its standard
// error caught; the child exits `went_on` when the body returns.
template <typename F>
child_end run_child(F body) {
  int err[2];
  if (pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    const command_signal_guard guard;
    body();
    _exit(went_on);
  }
  close(err[1]);
  child_end end;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) end.err.append(buffer, size_t(n));
  close(err[0]);
  waitpid(pid, &end.status, 0);
  return end;
}

TEST(deferred_ending, the_first_signal_is_only_noted_until_the_command_looks) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const child_end end = run_child([sig] {
      const deferred_ending ending;
      if (ending.pending_signal() != 0) _exit(1);
      raise(sig);
      // Still here: the step goes on, and the command learns which signal came.
      _exit(ending.pending_signal() == sig ? went_on : 2);
    });
    ASSERT_TRUE(WIFEXITED(end.status)) << sig;
    EXPECT_EQ(WEXITSTATUS(end.status), went_on) << sig;
    EXPECT_EQ(end.err, "");
  }
}

TEST(deferred_ending, a_second_signal_ends_at_once_with_its_last_words) {
  const child_end end = run_child([] {
    deferred_ending ending;
    ending.set_last_words("first words");
    ending.set_last_words("k1tonquill: i:D-8: stopped");
    raise(SIGTERM);
    raise(SIGINT);
  });
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), signal_exit_status(SIGINT));
  EXPECT_EQ(end.err, "k1tonquill: i:D-8: stopped\n");

  const child_end quiet = run_child([] {
    deferred_ending ending;
    ending.set_last_words("said and taken back");
    ending.set_last_words("");
    raise(SIGHUP);
    raise(SIGHUP);
  });
  ASSERT_TRUE(WIFEXITED(quiet.status));
  EXPECT_EQ(WEXITSTATUS(quiet.status), signal_exit_status(SIGHUP));
  EXPECT_EQ(quiet.err, "");
}

TEST(deferred_ending, once_it_is_over_a_signal_ends_at_once_again) {
  const child_end end = run_child([] {
    { const deferred_ending ending; }
    raise(SIGTERM);
  });
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), signal_exit_status(SIGTERM));

  // A signal noted in one step is not carried into the next.
  const child_end next = run_child([] {
    {
      const deferred_ending first;
      raise(SIGTERM);
    }
    const deferred_ending second;
    _exit(second.pending_signal() == 0 ? went_on : 3);
  });
  ASSERT_TRUE(WIFEXITED(next.status));
  EXPECT_EQ(WEXITSTATUS(next.status), went_on);
}

}  // namespace
}  // namespace k1
