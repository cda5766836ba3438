// Ending the program with a signal, or with Ctrl-C, while a flow runs: the
// terminal and the MIDI line get their settings back and no temporary file
// stays behind.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

enum class flow { receiving_over_a_file, send_list, filespec_prompt };

struct ending {
  const char* title;
  int signal_number;
  flow during;
  bool by_ctrl_c;  // the terminal's own key instead of a signal from outside
};

void PrintTo(const ending& c, std::ostream* out) { *out << c.title; }

class signals : public e2e_test {
 protected:
  // A line setting nobody else would choose, to see it come back.
  static termios marked(termios mode) {
    mode.c_cc[VMIN] = 5;
    mode.c_cc[VTIME] = 3;
    mode.c_cflag |= HUPCL;
    return mode;
  }

  void enter_flow(flow f) {
    switch (f) {
      case flow::receiving_over_a_file:
        press({"R", "Enter"});
        ASSERT_TRUE(shows("Quit Receive"));
        press({"Enter"});
        ASSERT_TRUE(shows("Enter All Data Internal File Name :"));
        type("OLD");
        press({"Enter"});
        ASSERT_TRUE(shows("OLD.K1 already exists on file... Overwrite it? (Y/N)"));
        type("Y");
        press({"Enter"});
        // Well inside the transfer, which takes seconds at MIDI speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        break;
      case flow::send_list:
        press({"S", "Enter"});
        ASSERT_TRUE(shows("OLD.K1"));
        break;
      case flow::filespec_prompt:
        press({"D", "Enter"});
        ASSERT_TRUE(shows("Enter Filespec :"));
        type("*.K1");
        break;
    }
  }

  // The MIDI line marked before the program starts, to see it come back.
  void mark_the_midi_line() {
    line_mode_ = k1().device_mode();
    ASSERT_TRUE(line_mode_.has_value());
    ASSERT_TRUE(k1().set_device_mode(marked(*line_mode_)));
  }

  void expect_the_midi_line_as_marked() {
    ASSERT_TRUE(line_mode_.has_value());
    const std::optional<termios> after = k1().device_mode();
    ASSERT_TRUE(after.has_value());
    const termios expected = marked(*line_mode_);
    EXPECT_EQ(after->c_cc[VMIN], expected.c_cc[VMIN]);
    EXPECT_EQ(after->c_cc[VTIME], expected.c_cc[VTIME]);
    EXPECT_EQ(after->c_cflag, expected.c_cflag);
    EXPECT_EQ(after->c_iflag, expected.c_iflag);
    EXPECT_EQ(after->c_lflag, expected.c_lflag);
  }

 private:
  std::optional<termios> line_mode_;
};

class ended_by_signal : public signals, public ::testing::WithParamInterface<ending> {};

TEST_P(ended_by_signal, ends_with_128_plus_the_signal_and_leaves_everything_as_it_was) {
  const ending& c = GetParam();
  const bytes old_file(300, 0x5A);
  write_file("OLD.K1", old_file);
  ASSERT_NO_FATAL_FAILURE(start_k1());
  ASSERT_NO_FATAL_FAILURE(mark_the_midi_line());

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(at_main_menu());
  ASSERT_NO_FATAL_FAILURE(enter_flow(c.during));
  if (c.by_ctrl_c) {
    press({"C-c"});
  } else {
    terminal().signal(c.signal_number);
  }
  ASSERT_TRUE(ended_with(128 + c.signal_number));

  EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  EXPECT_EQ(file("OLD.K1"), old_file);
  expect_the_midi_line_as_marked();
}

INSTANTIATE_TEST_SUITE_P(
    while_a_flow_runs, ended_by_signal,
    ::testing::Values(ending{"sigterm_receiving", SIGTERM, flow::receiving_over_a_file, false},
                      ending{"sighup_receiving", SIGHUP, flow::receiving_over_a_file, false},
                      ending{"sigint_in_the_send_list", SIGINT, flow::send_list, false},
                      ending{"sigterm_at_the_filespec_prompt", SIGTERM, flow::filespec_prompt, false},
                      ending{"ctrl_c_receiving", SIGINT, flow::receiving_over_a_file, true},
                      ending{"sigquit_receiving", SIGQUIT, flow::receiving_over_a_file, false},
                      ending{"sigusr1_receiving", SIGUSR1, flow::receiving_over_a_file, false},
                      ending{"sigusr2_in_the_send_list", SIGUSR2, flow::send_list, false},
                      ending{"sigalrm_receiving", SIGALRM, flow::receiving_over_a_file, false},
                      ending{"sigvtalrm_at_the_filespec_prompt", SIGVTALRM, flow::filespec_prompt, false},
                      ending{"sigprof_receiving", SIGPROF, flow::receiving_over_a_file, false},
                      ending{"sigxcpu_in_the_send_list", SIGXCPU, flow::send_list, false},
                      ending{"sigio_receiving", SIGIO, flow::receiving_over_a_file, false},
                      ending{"sigpwr_at_the_filespec_prompt", SIGPWR, flow::filespec_prompt, false},
                      // A crash: the process dies by the signal, after putting things right.
                      ending{"sigsys_receiving", SIGSYS, flow::receiving_over_a_file, false}),
    [](const ::testing::TestParamInfo<ending>& e) { return std::string(e.param.title); });

// Started ignoring a signal (under nohup, as a shell's background job),
// the program keeps ignoring it.
struct ignored_at_start {
  const char* title;
  const char* trap;  // what the shell runs before the program
  std::vector<int> sent;
};

void PrintTo(const ignored_at_start& c, std::ostream* out) { *out << c.title; }

class started_ignoring : public signals, public ::testing::WithParamInterface<ignored_at_start> {};

TEST_P(started_ignoring, a_signal_goes_on_being_ignored_and_the_program_on_working) {
  const ignored_at_start& c = GetParam();
  write_file("OLD.K1", bytes(300, 0x5A));
  ASSERT_NO_FATAL_FAILURE(start_in_shell(c.trap));
  ASSERT_TRUE(at_main_menu());
  for (int sig : c.sent) terminal().signal(sig);
  // Noted, the signal would end the program at its next wait, long before
  // it took these keys.
  press({"S", "Enter"});
  ASSERT_TRUE(shows("OLD.K1"));
  press({"F10"});
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

INSTANTIATE_TEST_SUITE_P(
    as_it_was_started, started_ignoring,
    ::testing::Values(ignored_at_start{"sigusr1", "trap '' USR1", {SIGUSR1}},
                      ignored_at_start{"sighup_as_under_nohup", "trap '' HUP", {SIGHUP}},
                      ignored_at_start{
                          "sigint_and_sigquit_as_in_a_background_job", "trap '' INT QUIT", {SIGINT, SIGQUIT}},
                      ignored_at_start{"sigterm", "trap '' TERM", {SIGTERM}}),
    [](const ::testing::TestParamInfo<ignored_at_start>& e) { return std::string(e.param.title); });

// The file a shell writes whole, by a rename, once it has something to say.
std::optional<std::string> wait_for_file(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  return text;
}

TEST_F(signals, a_terminal_that_hangs_up_ends_a_receive_with_status_129_with_sighup_ignored_too) {
  const bytes old_file(300, 0x5A);
  write_file("OLD.K1", old_file);
  ASSERT_NO_FATAL_FAILURE(start_k1());
  ASSERT_NO_FATAL_FAILURE(mark_the_midi_line());
  // No hang-up signal reaches the program: only the terminal can tell it.
  // Its shell outlives the terminal and writes down how it ended.
  const std::filesystem::path pid_file = directory() / "program-pid";
  const std::filesystem::path status_file = directory() / "program-status";
  const std::string program = "echo $$ > " + shell_quoted(pid_file.string()) + "; exec " +
                              shell_quoted(built_program().string()) + " --midi " + shell_quoted(k1().device());
  const std::string status_part = status_file.string() + ".part";
  const std::string shell = "trap '' HUP; sh -c " + shell_quoted(program) + "; echo $? > " + shell_quoted(status_part) +
                            "; mv " + shell_quoted(status_part) + " " + shell_quoted(status_file.string());
  ASSERT_NO_FATAL_FAILURE(start_command("sh -c " + shell_quoted(shell)));
  ASSERT_TRUE(at_main_menu());
  ASSERT_NO_FATAL_FAILURE(enter_flow(flow::receiving_over_a_file));

  hang_up_terminal();
  const std::optional<std::string> status = wait_for_file(status_file);
  if (!status) {
    // Still running on a terminal that has gone: not left behind.
    if (const std::optional<std::string> pid = wait_for_file(pid_file)) kill(std::atoi(pid->c_str()), SIGKILL);
    FAIL() << "the program did not end when its terminal hung up";
  }
  EXPECT_EQ(*status, std::to_string(128 + SIGHUP));
  EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  EXPECT_EQ(file("OLD.K1"), old_file);
  expect_the_midi_line_as_marked();
}

TEST_F(signals, a_save_past_the_file_size_limit_says_the_disk_is_full_and_keeps_the_old_bank) {
  const bytes old_file(300, 0x5A);
  write_file("OLD.K1", old_file);
  // 512 bytes: the old bank fits, the received one does not.
  ASSERT_NO_FATAL_FAILURE(start_in_shell("ulimit -f 1"));
  ASSERT_TRUE(at_main_menu());
  ASSERT_NO_FATAL_FAILURE(enter_flow(flow::receiving_over_a_file));
  ASSERT_TRUE(shows("Disk Full... No More Space!"));
  EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  EXPECT_EQ(file("OLD.K1"), old_file);
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

}  // namespace
}  // namespace k1::testing
