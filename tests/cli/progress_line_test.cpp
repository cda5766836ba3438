// The progress line's text and how often it is drawn.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cli_fixture.h"

namespace k1 {
namespace {

TEST(progress_line, text_names_the_block_the_bytes_and_fills_the_bar) {
  EXPECT_EQ(progress_text("receiving", {1, 3, 0, 8091}),
            "receiving  block 1 of 3  0 of 8091 bytes  [--------------------]");
  // 4046 is half of 8092, so 10 of the 20 cells are filled.
  EXPECT_EQ(progress_text("sending", {2, 3, 4046, 8092}),
            "sending  block 2 of 3  4046 of 8092 bytes  [##########----------]");
  EXPECT_EQ(progress_text("sending", {1, 1, 2826, 2826}),
            "sending  block 1 of 1  2826 of 2826 bytes  [####################]");
  // More bytes than the total (a dump longer than asked for) fill the bar, no more.
  EXPECT_TRUE(progress_text("receiving", {1, 1, 9000, 2825}).ends_with("bytes  [####################]"));
  // A total of zero must not be divided by; it gives an empty bar.
  EXPECT_EQ(progress_text("receiving", {0, 0, 0, 0}), "receiving  block 0 of 0  0 of 0 bytes  [--------------------]");
}

TEST(progress_line, a_byte_at_a_time_is_drawn_about_a_hundred_times_and_wiped_once) {
  testing::captured_output err;
  {
    // The inner scope destroys the line before the checks, so what it writes at its end is already
    // in err.
    progress_line line(err, true, "sending");
    // The block number changes after bytes 2825 and 5650, so the run also crosses from block to
    // block.
    for (size_t b = 1; b <= 8092; ++b) line.show({b <= 2825 ? 1u : b <= 5650 ? 2u : 3u, 3, b, 8092});
  }
  // Each drawing starts with a carriage return and the final wipe adds two, so 8092 calls may
  // leave only 101 to 129 of them.
  const auto drawings = std::count(err.text.begin(), err.text.end(), '\r');
  EXPECT_GT(drawings, 100);
  EXPECT_LT(drawings, 130);
  EXPECT_NE(err.text.find("8092 of 8092 bytes  [####################]"), std::string::npos);
  // Wiped as it ends: blanks over the longest line drawn, the cursor back.
  const std::string wipe = "\r" + std::string(progress_text("sending", {3, 3, 8092, 8092}).size(), ' ') + "\r";
  EXPECT_EQ(err.text.substr(err.text.size() - wipe.size()), wipe);
}

TEST(progress_line, a_shorter_line_blanks_what_the_longer_one_left) {
  testing::captured_output err;
  progress_line line(err, true, "receiving");
  line.show({1, 1, 100000, 100000});
  // Drops the first drawing, so that the comparison sees only what the second one wrote.
  err.text.clear();
  line.show({2, 2, 5, 100000});
  const std::string shorter = progress_text("receiving", {2, 2, 5, 100000});
  const std::string longer = progress_text("receiving", {1, 1, 100000, 100000});
  // "5" is five characters shorter than "100000" and the rest is equally long, so five blanks
  // follow.
  EXPECT_EQ(err.text, "\r" + shorter + std::string(longer.size() - shorter.size(), ' '));
}

TEST(progress_line, draws_nothing_unless_shown) {
  testing::captured_output err;
  {
    progress_line line(err, false, "sending");
    // An empty callback tells the caller that there is nothing to report progress to.
    EXPECT_FALSE(line.callback());
    line.show({1, 1, 10, 10});
  }
  EXPECT_EQ(err.text, "");
}

}  // namespace
}  // namespace k1
