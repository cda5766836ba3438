// Signals sent to a command while it talks to the K1, as the built program
// runs it with no terminal of its own: each ends it as SIGTERM does, with
// the MIDI line's settings put back and nothing left behind; one ignored
// when the command was started stays ignored; a save past the file-size
// limit is a full disk, not a kill.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_on_a_terminal.h"
#include "e2e_fixture.h"
#include "program_run.h"

namespace k1::testing {
namespace {

class command_signals : public e2e_test {
 protected:
  std::string path(const std::string& name) const { return (directory() / name).string(); }
  std::vector<std::string> names_in_directory() const {
    std::vector<std::string> names;
    // Lock files stay by design: they are no leftover.
    for (const auto& e : std::filesystem::directory_iterator(directory())) {
      const std::string name = e.path().filename();
      if (!name.ends_with(".k1lock")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A receive of All Data over an existing bank, well inside its transfer.
  std::vector<std::string> receive_over_old() const {
    return {"receive", "all", path("old.k1"), "--force", "--midi", k1_device_};
  }
  void start_k1_with_the_line_marked() {
    ASSERT_NO_FATAL_FAILURE(start_k1());
    k1_device_ = k1().device();
    std::optional<termios> mode = k1().device_mode();
    ASSERT_TRUE(mode);
    // A setting nobody else would choose, to see it come back.
    mode->c_cc[VMIN] = 5;
    mode->c_cc[VTIME] = 3;
    mode->c_cflag |= HUPCL;
    ASSERT_TRUE(k1().set_device_mode(*mode));
    marked_ = *mode;
  }
  void expect_the_line_as_marked() {
    const std::optional<termios> after = k1().device_mode();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->c_cc[VMIN], marked_.c_cc[VMIN]);
    EXPECT_EQ(after->c_cc[VTIME], marked_.c_cc[VTIME]);
    EXPECT_EQ(after->c_cflag, marked_.c_cflag);
    EXPECT_EQ(after->c_iflag, marked_.c_iflag);
    EXPECT_EQ(after->c_lflag, marked_.c_lflag);
  }

 private:
  std::string k1_device_;
  termios marked_{};
};

struct ending {
  const char* title;
  int signal_number;
};

void PrintTo(const ending& c, std::ostream* out) { *out << c.title; }

class command_ended_by_signal : public command_signals, public ::testing::WithParamInterface<ending> {};

TEST_P(command_ended_by_signal, with_128_plus_the_signal_the_line_put_back_and_the_old_bank_whole) {
  const int sig = GetParam().signal_number;
  ASSERT_NO_FATAL_FAILURE(start_k1_with_the_line_marked());
  write_file("old.k1", bank_file_from_k1(0x00, 0x40));
  const bytes old = file("old.k1");

  // No core file from a crash signal in the test's directory.
  command_on_a_terminal receiving(receive_over_old(), "ulimit -c 0");
  ASSERT_TRUE(receiving.wait_for("receiving  block 2 of 3")) << receiving.shown();
  receiving.send_signal(sig);
  EXPECT_EQ(receiving.wait_exit(), 128 + sig);
  EXPECT_EQ(names_in_directory(), std::vector<std::string>{"old.k1"});
  EXPECT_EQ(file("old.k1"), old);
  expect_the_line_as_marked();
}

INSTANTIATE_TEST_SUITE_P(during_a_receive, command_ended_by_signal,
                         ::testing::Values(ending{"sigint", SIGINT}, ending{"sighup", SIGHUP},
                                           ending{"sigquit", SIGQUIT}, ending{"sigusr1", SIGUSR1},
                                           ending{"sigusr2", SIGUSR2}, ending{"sigalrm", SIGALRM},
                                           ending{"sigvtalrm", SIGVTALRM}, ending{"sigprof", SIGPROF},
                                           ending{"sigxcpu", SIGXCPU}, ending{"sigio", SIGIO}, ending{"sigpwr", SIGPWR},
                                           // Crashes: the process dies by the signal, after putting the line back.
                                           ending{"sigsegv", SIGSEGV}, ending{"sigbus", SIGBUS},
                                           ending{"sigfpe", SIGFPE}, ending{"sigill", SIGILL},
                                           ending{"sigabrt", SIGABRT}, ending{"sigsys", SIGSYS}),
                         [](const ::testing::TestParamInfo<ending>& e) { return std::string(e.param.title); });

// Started ignoring a signal (under nohup, as a shell's background job),
// the command keeps ignoring it and finishes its work.
struct ignored_at_start {
  const char* title;
  const char* trap;
  std::vector<int> sent;
};

void PrintTo(const ignored_at_start& c, std::ostream* out) { *out << c.title; }

class command_started_ignoring : public command_signals, public ::testing::WithParamInterface<ignored_at_start> {};

TEST_P(command_started_ignoring, goes_on_ignoring_it_and_saves_the_bank) {
  ASSERT_NO_FATAL_FAILURE(start_k1_with_the_line_marked());
  write_file("old.k1", bytes(300, 0x5A));
  command_on_a_terminal receiving(receive_over_old(), GetParam().trap);
  ASSERT_TRUE(receiving.wait_for("receiving  block 2 of 3")) << receiving.shown();
  for (const int sig : GetParam().sent) receiving.send_signal(sig);
  EXPECT_EQ(receiving.wait_exit(), 0) << receiving.shown();
  EXPECT_EQ(names_in_directory(), std::vector<std::string>{"old.k1"});
  EXPECT_EQ(file("old.k1").size(), 8092u);
  expect_the_line_as_marked();
}

INSTANTIATE_TEST_SUITE_P(
    as_it_was_started, command_started_ignoring,
    ::testing::Values(ignored_at_start{"sighup_as_under_nohup", "trap '' HUP", {SIGHUP}},
                      ignored_at_start{
                          "sigint_and_sigquit_as_in_a_background_job", "trap '' INT QUIT", {SIGINT, SIGQUIT}},
                      ignored_at_start{"sigterm", "trap '' TERM", {SIGTERM}},
                      ignored_at_start{"sigusr1", "trap '' USR1", {SIGUSR1}}),
    [](const ::testing::TestParamInfo<ignored_at_start>& e) { return std::string(e.param.title); });

TEST_F(command_signals, a_save_past_the_file_size_limit_says_the_disk_is_full_and_keeps_the_old_bank) {
  ASSERT_NO_FATAL_FAILURE(start_k1_with_the_line_marked());
  const bytes old(300, 0x5A);
  write_file("old.k1", old);
  // 512 bytes: the old bank fits, the received one does not.
  std::string line = "ulimit -f 1; exec " + shell_quoted(built_program().string());
  for (const std::string& w : receive_over_old()) line += " " + shell_quoted(w);
  const finished_run r = run_to_end("/bin/sh", {"-c", line});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + path("old.k1") + ": not saved: Disk Full\n");
  EXPECT_EQ(names_in_directory(), std::vector<std::string>{"old.k1"});
  EXPECT_EQ(file("old.k1"), old);
  expect_the_line_as_marked();
}

}  // namespace
}  // namespace k1::testing
