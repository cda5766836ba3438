#include "platform/terminal/terminal_restore.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace k1 {
namespace {

// Runs `body` in a forked child that shares this process's descriptors
// (a death test started afresh would make a pty of its own) and returns
// its wait status; a body that returns ends the child with status 99.
int in_a_child(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    // _Exit runs no atexit handlers or static destructors, so the child does not repeat the
    // clean-up of the parent's test run.
    std::_Exit(99);
  }
  int status = 0;
  // The -1 for a failed fork or wait counts on Linux as neither an exit nor a death by signal, so
  // the callers' first assertion fails.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return status;
}

// A pty pair standing in for a serial MIDI line whose mode was changed.
class a_tty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave, &original), 0);
    ASSERT_TRUE(original.c_lflag & ICANON);
  }
  void TearDown() override {
    // Unregistered before the close, since the next pty may get the same descriptor number.
    unregister_tty_restore(slave);
    ::close(master);
    ::close(slave);
  }
  void make_raw() {
    termios raw = original;
    cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  }
  tcflag_t local_flags() const {
    termios now{};
    ::tcgetattr(slave, &now);
    return now.c_lflag;
  }
  int master = -1;
  int slave = -1;
  termios original{};
};

TEST_F(a_tty, a_registered_tty_gets_its_saved_mode_back) {
  ASSERT_TRUE(register_tty_restore(slave, original));
  make_raw();
  // Proves the mode really changed; otherwise the comparison after the restore would hold even if
  // nothing was restored.
  ASSERT_EQ(local_flags() & ICANON, 0u);
  restore_ttys_now();
  EXPECT_EQ(local_flags(), original.c_lflag);
}

TEST_F(a_tty, an_unregistered_tty_is_left_alone) {
  ASSERT_TRUE(register_tty_restore(slave, original));
  unregister_tty_restore(slave);
  make_raw();
  restore_ttys_now();
  EXPECT_EQ(local_flags() & ICANON, 0u);
}

TEST_F(a_tty, registering_again_replaces_the_saved_mode) {
  // The two modes differ in ECHO alone, so the final comparison tells which registration was used.
  termios other = original;
  other.c_lflag &= ~tcflag_t(ECHO);
  ASSERT_TRUE(register_tty_restore(slave, original));
  ASSERT_TRUE(register_tty_restore(slave, other));
  make_raw();
  restore_ttys_now();
  EXPECT_EQ(local_flags(), other.c_lflag);
}

TEST(tty_restore_slots, there_are_eight_and_a_freed_one_is_reused) {
  termios mode{};
  for (int fd = 1000; fd < 1008; ++fd) EXPECT_TRUE(register_tty_restore(fd, mode)) << fd;
  EXPECT_FALSE(register_tty_restore(1008, mode));
  EXPECT_FALSE(register_tty_restore(-1, mode));
  // Eight descriptors fill the table and 1008 is refused; giving up 1003 makes room for it.
  unregister_tty_restore(1003);
  EXPECT_TRUE(register_tty_restore(1008, mode));
  // The table outlives this test, so its entries are cleared for the tests that follow.
  for (int fd = 1000; fd <= 1008; ++fd) unregister_tty_restore(fd);
}

TEST_F(a_tty, the_guard_notes_a_terminate_signal_and_wakes_a_poll) {
  terminal_restore_guard guard(slave);
  EXPECT_EQ(pending_terminal_signal(), 0);
  EXPECT_NO_THROW(throw_if_terminal_signal());
  ASSERT_GE(terminal_signal_fd(), 0);
  ::raise(SIGTERM);
  // raise() returns only after the handler has run in this thread, so the signal is already noted
  // here.
  EXPECT_EQ(pending_terminal_signal(), SIGTERM);
  char byte = 0;
  EXPECT_EQ(::read(terminal_signal_fd(), &byte, 1), 1);
  try {
    throw_if_terminal_signal();
    ADD_FAILURE() << "no terminal_signal thrown";
  } catch (const terminal_signal& s) {
    EXPECT_EQ(s.signal, SIGTERM);
  }
}

TEST_F(a_tty, a_second_terminate_signal_ends_the_process_at_once_with_the_terminal_restored) {
  const int status = in_a_child([this] {
    terminal_restore_guard guard(slave);
    make_raw();
    ::raise(SIGTERM);  // noted: the program would now unwind
    ::raise(SIGINT);   // but it did not get there
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // The status names the second signal, 128 + 2 = 130. The first would give 143, and 99 would mean
  // that both raises returned.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  // The child shared this tty and put it back before it ended.
  EXPECT_EQ(local_flags(), original.c_lflag);
}

TEST_F(a_tty, the_guard_puts_the_terminal_back_and_writes_the_reset_bytes) {
  terminal_restore_guard guard(slave);
  guard.set_reset_bytes("\033[0m\033[?25h\r\n");
  make_raw();
  restore_ttys_now();
  EXPECT_EQ(local_flags(), original.c_lflag);
  char buffer[64] = {};
  const ssize_t n = ::read(master, buffer, sizeof buffer);
  // The slave is back in its cooked mode, so the line end may come out as CR CR LF.
  ASSERT_GT(n, 0);
  // Compares 4 bytes of colour reset, 6 of cursor show and the first CR: 11 bytes that are the
  // same whether or not the line feed gains a CR.
  EXPECT_EQ(std::string(buffer, 11), "\033[0m\033[?25h\r");
}

TEST_F(a_tty, after_the_guard_signals_go_back_to_what_they_were) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    terminal_restore_guard guard(slave);
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(terminal_signal_fd(), -1);
  // Only one guard may live at a time. The exception from the second unwinds the first, so no
  // guard is left behind.
  EXPECT_THROW(([&] {
                 terminal_restore_guard first(slave);
                 terminal_restore_guard second(slave);
               }()),
               std::logic_error);
}

// What a signal's handler is now.
void (*handler_of(int sig))(int) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST_F(a_tty, every_signal_that_would_end_the_program_unwinds_it_as_sigterm_does) {
  for (int sig :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR}) {
    SCOPED_TRACE(strsignal(sig));
    terminal_restore_guard guard(slave);
    ::raise(sig);
    EXPECT_EQ(pending_terminal_signal(), sig);
    char byte = 0;
    EXPECT_EQ(::read(terminal_signal_fd(), &byte, 1), 1);
  }
}

TEST_F(a_tty, a_signal_ignored_before_the_guard_stays_ignored) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGPWR}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_NE(std::signal(sig, SIG_IGN), SIG_ERR);
    {
      terminal_restore_guard guard(slave);
      EXPECT_EQ(handler_of(sig), SIG_IGN);
      ::raise(sig);
      EXPECT_EQ(pending_terminal_signal(), 0);
    }
    EXPECT_EQ(handler_of(sig), SIG_IGN);
    // An ignored signal would stay ignored under the guards of later tests, and their raises would
    // then go unnoticed.
    std::signal(sig, SIG_DFL);
  }
}

TEST_F(a_tty, sigpipe_and_sigxfsz_are_ignored_and_debugger_realtime_and_stop_signals_left_alone) {
  const std::vector<int> untouched = {SIGTRAP, SIGRTMIN, SIGRTMAX, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
  std::vector<void (*)(int)> before;
  // Handlers are recorded before the guard exists, so the check does not depend on their being the
  // default.
  for (int sig : untouched) before.push_back(handler_of(sig));
  const auto pipe_before = handler_of(SIGPIPE);
  const auto size_before = handler_of(SIGXFSZ);
  {
    terminal_restore_guard guard(slave);
    EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handler_of(SIGXFSZ), SIG_IGN);
    for (size_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(handler_of(untouched[i]), before[i]) << untouched[i];
    ::raise(SIGPIPE);
    ::raise(SIGXFSZ);
    // By default either signal would end the process; ignored, they are not noted as a reason to
    // unwind either.
    EXPECT_EQ(pending_terminal_signal(), 0);
  }
  EXPECT_EQ(handler_of(SIGPIPE), pipe_before);
  EXPECT_EQ(handler_of(SIGXFSZ), size_before);
}

TEST_F(a_tty, sigsys_puts_the_terminal_back_and_ends_the_process_as_a_crash) {
  const int status = in_a_child([this] {
    terminal_restore_guard guard(slave);
    make_raw();
    ::raise(SIGSYS);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // The child dies of SIGSYS itself instead of exiting with 128 plus its number, so whoever waits
  // for it still sees a crash.
  EXPECT_EQ(WTERMSIG(status), SIGSYS);
  EXPECT_EQ(local_flags(), original.c_lflag);
}

}  // namespace
}  // namespace k1
