// Ending the program with a signal, or with Ctrl-C, while a flow runs: the
// terminal and the MIDI line get their settings back and no temporary file
// stays behind.
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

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

class ended_by_signal : public e2e_test, public ::testing::WithParamInterface<ending> {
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
};

TEST_P(ended_by_signal, ends_with_128_plus_the_signal_and_leaves_everything_as_it_was) {
  const ending& c = GetParam();
  const bytes old_file(300, 0x5A);
  write_file("OLD.K1", old_file);
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const std::optional<termios> line_mode = k1().device_mode();
  ASSERT_TRUE(line_mode.has_value());
  ASSERT_TRUE(k1().set_device_mode(marked(*line_mode)));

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
  const std::optional<termios> after = k1().device_mode();
  ASSERT_TRUE(after.has_value());
  const termios expected = marked(*line_mode);
  EXPECT_EQ(after->c_cc[VMIN], expected.c_cc[VMIN]);
  EXPECT_EQ(after->c_cc[VTIME], expected.c_cc[VTIME]);
  EXPECT_EQ(after->c_cflag, expected.c_cflag);
  EXPECT_EQ(after->c_iflag, expected.c_iflag);
  EXPECT_EQ(after->c_lflag, expected.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(
    while_a_flow_runs, ended_by_signal,
    ::testing::Values(ending{"sigterm_receiving", SIGTERM, flow::receiving_over_a_file, false},
                      ending{"sighup_receiving", SIGHUP, flow::receiving_over_a_file, false},
                      ending{"sigint_in_the_send_list", SIGINT, flow::send_list, false},
                      ending{"sigterm_at_the_filespec_prompt", SIGTERM, flow::filespec_prompt, false},
                      ending{"ctrl_c_receiving", SIGINT, flow::receiving_over_a_file, true}),
    [](const ::testing::TestParamInfo<ending>& e) { return std::string(e.param.title); });

}  // namespace
}  // namespace k1::testing
