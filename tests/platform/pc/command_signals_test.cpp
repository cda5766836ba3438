// What an ending signal leaves behind when a command runs without a
// terminal: no temporary save file, every MIDI line in its old mode.
#include "platform/pc/command_signals.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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
  for (const int sig : terminate_signals) {
    testing::temp_dir dir;
    const std::filesystem::path temp = dir.path() / ".bank.k1.k1save-abcdef";
    const std::filesystem::path kept = dir.path() / "bank.k1";
    dir.write(".bank.k1.k1save-abcdef", std::vector<uint8_t>{1, 2, 3});
    dir.write("bank.k1", std::vector<uint8_t>{4, 5, 6});
    const int status = status_of_child([&] {
      const command_signal_guard guard;
      note_unfinished_save(temp);
      raise(sig);
    });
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

// A crash runs no destructor either: the line is put back and the
// unfinished save removed before the signal ends the process.
TEST(command_signals, a_crash_signal_puts_the_line_back_and_still_ends_the_process_by_it) {
  int master = -1, line = -1;
  ASSERT_EQ(openpty(&master, &line, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);
  for (const int sig : crash_signals) {
    testing::temp_dir dir;
    const std::filesystem::path temp = dir.write(".bank.k1.k1save-abcdef", std::vector<uint8_t>{1, 2, 3});
    const int status = status_of_child([&] {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      const command_signal_guard guard;
      note_unfinished_save(temp);
      register_line_restore(line, before);
      termios raw = before;
      cfmakeraw(&raw);
      tcsetattr(line, TCSANOW, &raw);
      raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(std::filesystem::exists(temp)) << sig;
    termios after{};
    ASSERT_EQ(tcgetattr(line, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << sig;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << sig;
    tcsetattr(line, TCSANOW, &before);
  }
  close(line);
  close(master);
}

// Started under nohup, or as a background job, the command keeps
// ignoring what it was started ignoring.
TEST(command_signals, a_signal_ignored_before_the_guard_stays_ignored) {
  for (const int sig : terminate_signals) {
    const int status = status_of_child([&] {
      signal(sig, SIG_IGN);
      const command_signal_guard guard;
      raise(sig);
      _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
  }
}

TEST(command_signals, sigpipe_and_sigxfsz_are_ignored_while_the_guard_lasts_and_restored_after) {
  for (const int sig : {SIGPIPE, SIGXFSZ}) {
    struct sigaction before {};
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(sig, &default_action, &before);
    struct sigaction seen {};
    {
      const command_signal_guard guard;
      sigaction(sig, nullptr, &seen);
      EXPECT_EQ(seen.sa_handler, SIG_IGN) << sig;
    }
    sigaction(sig, &before, &seen);
    EXPECT_EQ(seen.sa_handler, SIG_DFL) << sig;
  }
}

}  // namespace
}  // namespace k1
