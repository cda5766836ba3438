// What an ending signal leaves behind when a command runs without a
// terminal: no temporary save file, every MIDI line in its old mode.
#include "platform/pc/command_signals.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/unfinished_saves.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

// Runs `body` in a child process and returns how it ended.
template <typename F>
int status_of_child(F body) {
  // The body runs in a forked copy, so the guard's handlers and the raised signal stay out of the
  // test runner. Files and terminals are still shared with the child, which is how the parent can
  // inspect what the signal left behind.
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // 99 can't be mistaken for 128 plus a signal number: SIGINT gives 130, SIGTERM 143 and SIGHUP
    // 129.
    _exit(99);  // the signal should have ended it before this
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(command_signals, an_ending_signal_removes_unfinished_saves_and_exits_128_plus_its_number) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    testing::temp_dir dir;
    const std::filesystem::path temp = dir.path() / ".bank.k1.k1save-abcdef";
    const std::filesystem::path kept = dir.path() / "bank.k1";
    dir.write(".bank.k1.k1save-abcdef", std::vector<uint8_t>{1, 2, 3});
    dir.write("bank.k1", std::vector<uint8_t>{4, 5, 6});
    const int status = status_of_child([&] {
      const command_signal_guard guard;
      // The guard must already be in place here, since the raised signal reaches its handler at
      // once and finds the noted path.
      note_unfinished_save(temp);
      raise(sig);
    });
    // A signal with its default action would make WIFEXITED false, so this tells a handler that
    // exits from a plain kill.
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_FALSE(std::filesystem::exists(temp)) << sig;
    EXPECT_EQ(dir.read("bank.k1"), (std::vector<uint8_t>{4, 5, 6}));
  }
}

TEST(command_signals, an_ending_signal_puts_a_registered_line_back_in_its_mode) {
  int master = -1, line = -1;
  ASSERT_EQ(openpty(&master, &line, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);
  // cfmakeraw clears ICANON, so the line has to start with it set for the comparison below to
  // prove anything.
  ASSERT_TRUE(before.c_lflag & ICANON);
  const int status = status_of_child([&] {
    const command_signal_guard guard;
    // The old mode is registered before the line turns raw, which leaves no moment when a signal
    // would find a raw line with nothing to restore.
    register_line_restore(line, before);
    termios raw = before;
    cfmakeraw(&raw);
    tcsetattr(line, TCSANOW, &raw);
    raise(SIGTERM);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(line);
  close(master);
}

TEST(command_signals, sigpipe_is_ignored_while_the_guard_lasts_and_restored_after) {
  struct sigaction before {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  // SIGPIPE is forced to its default first; a runner that already ignores it would satisfy the
  // SIG_IGN check without the guard.
  sigaction(SIGPIPE, &default_action, &before);
  struct sigaction seen {};
  {
    const command_signal_guard guard;
    sigaction(SIGPIPE, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, SIG_IGN);
  }
  // One call puts the runner's own action back and reports the one the guard left.
  sigaction(SIGPIPE, &before, &seen);
  EXPECT_EQ(seen.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace k1
