/*
 * Calls the drawing routines for the title, about and help screens on a prepared program and reads
 * the screen back, text and colour separately. Rows and columns count from 1 on a screen of 25 by
 * 80. The about and help tests draw over the earlier screens in a single run, so they also check
 * the panel around the new box. Text comes back as UTF-8, where a box or shade character takes
 * three bytes, so lengths in bytes and in cells differ.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/screen.h"
#include "shell/shell_screens.h"
#include "shell/title_screens.h"

namespace k1::testing {
namespace {

constexpr uint8_t resting = 0x07;
constexpr uint8_t yellow_on_black = 0x0E;
constexpr uint8_t black_on_blue = 0x10;

// The fill constructor of std::string repeats a single byte, which cannot build a row of
// three-byte box characters.
std::string repeat(const std::string& utf8, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8;
  return out;
}

// A screen drawn by one routine on a prepared program.
class drawn_screen : public ::testing::Test {
 protected:
  // Takes one plain function, so a test that needs several routines in one run calls prepare() and
  // run() itself.
  void draw(void (*routine)(program&)) {
    h.prepare();
    h.run([routine](program& p) { routine(p); });
  }
  // The box overlaps the panel on rows 4 and 5, columns 8 to 30, so a caller must ask for the box
  // first.
  bool in_title_box(int r, int c) const { return r >= 2 && r <= 5 && c >= 3 && c <= 30; }
  bool in_panel(int r, int c) const { return r >= 4 && r <= 20 && c >= 8 && c <= 74; }
  program_harness h;
};

TEST_F(drawn_screen, title_screen_background_panel_and_title_box_cell_by_cell) {
  draw(draw_title_screen);
  const std::string title_box[4] = {
      "╔══════════════════════════╗",
      "║  K1 Tonquill             ║",
      "║  Version 2.0, 06/01/89   ║",
      "╚══════════════════════════╝",
  };
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      if (in_title_box(r, c)) {
        // Only the colour is checked here; the box's text is compared row by row after the loop.
        EXPECT_EQ(h.attr(r, c), yellow_on_black);
      } else if (in_panel(r, c)) {
        // ASSERT ends the test at the first wrong cell, where EXPECT could report over a thousand.
        ASSERT_EQ(h.text(r, c, 1), "░");
        ASSERT_EQ(h.attr(r, c), black_on_blue);
      } else {
        ASSERT_EQ(h.text(r, c, 1), "▄");
        ASSERT_EQ(h.attr(r, c), resting);
      }
    }
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h.text(2 + i, 3, 28), title_box[i]);
  EXPECT_EQ(h.p.m.screen.cursor_row(), 6);
  EXPECT_EQ(h.p.m.screen.cursor_column(), 1);
  EXPECT_EQ(h.p.m.screen.attribute(), resting);
}

TEST_F(drawn_screen, about_box_has_a_two_column_shadow_and_one_row_below) {
  h.prepare();
  h.run([](program& p) {
    draw_title_screen(p);
    draw_about_box(p);
  });
  EXPECT_EQ(h.text(10, 37, 32), "╔" + repeat("═", 30) + "╗");
  EXPECT_EQ(h.text(11, 37, 32), "║" + std::string(30, ' ') + "║");
  EXPECT_EQ(h.text(15, 37, 32), "║" + std::string(30, ' ') + "║");
  EXPECT_EQ(h.text(16, 37, 32), "╚" + repeat("═", 30) + "╝");
  for (int r = 12; r <= 14; ++r) {
    const std::string line = h.text(r, 37, 32);
    EXPECT_EQ(line.substr(0, 3), "║");
    EXPECT_EQ(line.substr(line.size() - 3), "║");
    EXPECT_NE(h.text(r, 38, 30), std::string(30, ' ')) << "row " << r << " is the credit or an address line";
  }
  for (int r = 10; r <= 16; ++r) {
    for (int c = 37; c <= 68; ++c) EXPECT_EQ(h.attr(r, c), yellow_on_black) << r << "," << c;
  }
  // The shadow: black cells right of rows 11 to 16 and below the box.
  for (int r = 11; r <= 16; ++r) {
    // The shadow is the box moved one row down and two columns right: columns 37 to 68 become 39
    // to 70, of which 69 and 70 stick out.
    EXPECT_EQ(h.text(r, 69, 2), "  ") << "row " << r;
    EXPECT_EQ(h.attr(r, 69), yellow_on_black);
    EXPECT_EQ(h.attr(r, 70), yellow_on_black);
  }
  EXPECT_EQ(h.text(17, 39, 32), std::string(32, ' '));
  for (int c = 39; c <= 70; ++c) EXPECT_EQ(h.attr(17, c), yellow_on_black);
  // The panel stays beside the shadow's gaps.
  EXPECT_EQ(h.text(10, 69, 2), "░░");
  EXPECT_EQ(h.text(17, 37, 2), "░░");
  EXPECT_EQ(h.text(17, 71, 1), "░");
  EXPECT_EQ(h.p.m.screen.attribute(), resting);
}

TEST_F(drawn_screen, help_screen_rows_header_and_panel_repair) {
  h.prepare();
  h.run([](program& p) {
    draw_title_screen(p);
    draw_about_box(p);
    // Turned on here so that the checks at the end prove show_help() turns both off.
    p.m.keys.trap_on(1);
    p.m.keys.trap_on(21);
    show_help(p);
  });
  const char* rows[9] = {
      "The K1 Tonquill is designed to send and",
      "receive patch bank data for the Kawai K1/K1m/K1r",
      "synthesizer. It supports both Internal and External",
      "patch banks. Besides the usual Single and Multi banks,",
      "it also supports All-Data banks that combine the two",
      "Single and one Multi banks into a single file.",
      "",
      "",
      "the author.",
  };
  EXPECT_EQ(h.text(7, 11, 61), "╔" + repeat("═", 59) + "╗");
  for (int i = 0; i < 9; ++i) {
    std::string inner = std::string("   ") + rows[i];
    // Padding by bytes matches padding by cells only because these rows are plain ASCII.
    inner.resize(59, ' ');
    EXPECT_EQ(h.text(8 + i, 11, 61), "║" + inner + "║") << "row " << 8 + i;
  }
  const std::string closing = h.text(17, 12, 59);
  EXPECT_EQ(closing.substr(0, 3), "   ");
  // Needed before the position test: on a blank line find_last_not_of() returns npos, which is
  // greater than 40 and would pass.
  EXPECT_NE(closing, std::string(59, ' '));
  // Towards the right edge: it ends in the right half of the box.
  EXPECT_GT(closing.find_last_not_of(' '), 40u);
  EXPECT_EQ(h.text(17, 71, 1), "║");
  EXPECT_EQ(h.text(18, 11, 61), "╚" + repeat("═", 59) + "╝");
  for (int r = 7; r <= 18; ++r) {
    for (int c = 11; c <= 71; ++c) ASSERT_EQ(h.attr(r, c), yellow_on_black) << r << "," << c;
  }
  EXPECT_EQ(h.text(3, 55, 22), "║     Main Menu      ║");
  EXPECT_EQ(h.text(4, 55, 22), "║     Help Screen    ║");
  for (int r : {5, 6}) {
    // These cells lie just above the help box, whose top edge is row 7, and must show bare panel.
    EXPECT_EQ(h.text(r, 33, 19), repeat("░", 19));
    EXPECT_EQ(h.attr(r, 33), black_on_blue);
    EXPECT_EQ(h.attr(r, 51), black_on_blue);
  }
  EXPECT_FALSE(h.p.m.keys.trap_is_on(1));
  EXPECT_FALSE(h.p.m.keys.trap_is_on(21));
  EXPECT_EQ(h.p.m.screen.attribute(), resting);
}

}  // namespace
}  // namespace k1::testing
