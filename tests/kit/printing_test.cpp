#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace k1::testing {
namespace {

// The message box: columns 4 to 33 from row 15, a 28-column interior.
class message_box : public kit_test {
 protected:
  // Opens window 2 in wrap mode 0; a bottom_row of 17 leaves one interior line, row 16. A failed
  // ASSERT returns only from show, and the calling test goes on.
  void show(int16_t bottom_row, const std::string& message) {
    ASSERT_EQ(kit.open_window(4, 15, 33, bottom_row, 130, 78, "", save, 2), 2);
    kit.set_window_wrap(2, 0);
    kit.clear_window(2);
    kit.print_in_window(2, message);
  }
  std::string line(int row) const { return text(row, 5, 28); }
};

TEST_F(message_box, a_43_character_message_in_a_one_line_box_ends_with_its_last_15) {
  const std::string message = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq";
  ASSERT_EQ(message.size(), 43u);
  // The first 28 characters fill row 16, and writing the last of them scrolls the box. The other
  // 43 - 28 = 15 start on an empty line, with blanks up to column 32.
  show(17, message);
  EXPECT_EQ(line(16), "cdefghijklmnopq             ");
  EXPECT_EQ(text(17, 4, 30), "╚════════════════════════════╝");
}

TEST_F(message_box, a_message_that_exactly_fills_the_box_ends_with_a_blank_bottom_line) {
  const std::string blank(28, ' ');
  for (const int16_t lines : {int16_t(1), int16_t(2), int16_t(3)}) {
    SCOPED_TRACE(lines);
    std::string message;
    // Each line has its own letter. With lines = 2 the message is 28 a's and 28 b's: the a's
    // scroll off the top, the b's end in row 16 and row 17 is blank.
    for (int n = 0; n < lines; ++n) message += std::string(28, char('a' + n));
    show(int16_t(16 + lines), message);
    // Everything moved up a line as the last cell was written.
    for (int n = 1; n < lines; ++n) EXPECT_EQ(line(15 + n), std::string(28, char('a' + n)));
    EXPECT_EQ(line(15 + lines), blank);
    kit.close_window(2);
  }
}

TEST_F(message_box, a_long_message_goes_on_at_column_5_of_the_next_line) {
  // The first row takes 6 blanks, the 16 characters of the name and 6 of the 12 blanks after it.
  // The other 6 blanks are not swallowed by the wrap and indent the next row.
  show(18, "      MPU co-processor            NOT FOUND");
  EXPECT_EQ(line(16), "      MPU co-processor      ");
  EXPECT_EQ(line(17), "      NOT FOUND             ");
  EXPECT_TRUE(attrs_are(16, 5, 28, 78));
  EXPECT_TRUE(attrs_are(17, 5, 28, 78));
}

// A 10 x 3 interior at rows 2 to 4, columns 2 to 11.
struct print_case {
  const char* name;
  // 0 continues on the next row once the edge is reached; 1 drops what is past the edge up to the
  // next line break.
  int16_t wrap;
  const char* text;
  const char* rows[3];
};

class print_controls : public kit_test, public ::testing::WithParamInterface<print_case> {};

TEST_P(print_controls, lay_out_the_interior) {
  const print_case& c = GetParam();
  ASSERT_EQ(kit.open_window(1, 1, 12, 5, 1, 49, "", save, 1), 1);
  kit.print_in_window(1, "junk");
  kit.clear_window(1);
  kit.set_window_wrap(1, c.wrap);
  kit.print_in_window(1, c.text);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(text(2 + r, 2, 10), c.rows[r]) << "interior row " << r;
  EXPECT_EQ(text(1, 1, 12), "┌──────────┐");
  EXPECT_EQ(text(5, 1, 12), "└──────────┘");
}

// A tab moves to the next multiple of 8: from column 1 it lands on 8, but from column 8 it would
// land on 16, beyond the 10 columns, and in mode 0 that starts a new row. In mode 1 the tab from
// column 9 leaves the position past the edge, so zz is dropped until the CR. A line break on the
// bottom row scrolls, while overlong text there in mode 1 does not.
INSTANTIATE_TEST_SUITE_P(
    window_printing, print_controls,
    ::testing::Values(
        print_case{"cr", 0, "ab\rcd", {"ab        ", "cd        ", "          "}},
        print_case{"lf", 0, "ab\ncd", {"ab        ", "cd        ", "          "}},
        print_case{"tilde", 0, "ab~cd", {"ab        ", "cd        ", "          "}},
        print_case{"cr_lf_is_two_lines", 0, "ab\r\ncd", {"ab        ", "          ", "cd        "}},
        print_case{"tab", 0, "a\tb", {"a       b ", "          ", "          "}},
        print_case{"tab_from_a_stop", 0, "abcdefgh\tx", {"abcdefgh  ", "x         ", "          "}},
        print_case{"tab_past_the_edge_wraps", 0, "\t\tz", {"          ", "z         ", "          "}},
        print_case{"form_feed", 0, "abc\rdef\fxy", {"xy        ", "          ", "          "}},
        print_case{"wrap_at_once", 0, "abcdefghijKL", {"abcdefghij", "KL        ", "          "}},
        print_case{"new_line_on_the_last_line_scrolls", 0, "1\r2\r3\r4", {"2         ", "3         ", "4         "}},
        print_case{"drop", 1, "abcdefghijklm\rn", {"abcdefghij", "n         ", "          "}},
        print_case{"drop_tab", 1, "abcdefghi\tzz\ry", {"abcdefghi ", "y         ", "          "}},
        print_case{"drop_at_the_bottom", 1, "1\r2\r3xxxxxxxxxxxxxxx", {"1         ", "2         ", "3xxxxxxxxx"}}),
    [](const ::testing::TestParamInfo<print_case>& param_info) { return std::string(param_info.param.name); });

TEST_F(kit_test, printing_writes_in_the_windows_attribute_and_ignores_closed_windows) {
  ASSERT_EQ(kit.open_window(1, 1, 12, 5, 1, 78, "", save, 1), 1);
  // Gives the screen a different colour of its own, so the 78 found in the cells has to come from
  // the window.
  t.m.screen.set_colour(2, 0);
  kit.print_in_window(1, "hi");
  EXPECT_TRUE(attrs_are(2, 2, 2, 78));
  kit.close_window(1);
  const screen_cells before = cells();
  EXPECT_EQ(kit.print_in_window(1, "lost"), kit_errors::not_open);
  EXPECT_EQ(kit.print_in_window(5, "lost"), kit_errors::not_open);
  EXPECT_EQ(cells(), before);
}

TEST_F(kit_test, the_wrap_mode_must_be_0_or_1) {
  ASSERT_EQ(kit.open_window(1, 1, 12, 5, 1, 49, "", save, 1), 1);
  EXPECT_EQ(kit.set_window_wrap(1, 2), kit_errors::bad_option);
  kit.print_in_window(1, "abcdefghijk");  // still wrapping at once
  EXPECT_EQ(text(3, 2, 1), "k");
  EXPECT_EQ(kit.set_window_wrap(2, 0), kit_errors::not_open);
}

struct centred_case {
  const char* text;
  // 0 means the window's own attribute, here 49; 4 is used as given.
  int16_t attribute;
  int column;  // screen column the text starts in
  const char* shown;
  uint8_t attr;
};

TEST_F(kit_test, print_centered_places_the_text_and_keeps_the_print_position) {
  // Interior: columns 2 to 11 (10 wide), rows 2 to 4.
  const centred_case cases[] = {
      {"abcd", 0, 2 + 3, "abcd", 49},  // (10 - 4) / 2 = 3
      {"abc", 4, 2 + 3, "abc", 4},     // (10 - 3) / 2 = 3, integer part
      {"0123456789", 0, 2, "0123456789", 49},
      {"0123456789AB", 0, 2, "0123456789", 49},  // longer: from column 0, cut at the frame
  };
  for (const centred_case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(kit.open_window(1, 1, 12, 5, 1, 49, "", save, 1), 1);
    kit.print_in_window(1, "p");
    EXPECT_EQ(kit.print_centered(1, 2, c.attribute, c.text), 1);
    const int length = int(std::string(c.shown).size());
    EXPECT_EQ(text(4, c.column, length), c.shown);
    EXPECT_TRUE(attrs_are(4, c.column, length, c.attr));
    EXPECT_EQ(text(4, 12, 1), "│");
    kit.print_in_window(1, "q");
    EXPECT_EQ(text(2, 2, 2), "pq");
    kit.close_window(1);
  }
  ASSERT_EQ(kit.open_window(1, 1, 12, 5, 1, 49, "", save, 1), 1);
  const screen_cells before = cells();
  EXPECT_EQ(kit.print_centered(1, 3, 0, "below"), kit_errors::bad_rectangle);
  EXPECT_EQ(kit.print_centered(1, -1, 0, "above"), kit_errors::bad_rectangle);
  EXPECT_EQ(kit.print_centered(2, 0, 0, "closed"), kit_errors::not_open);
  EXPECT_EQ(cells(), before);
}

}  // namespace
}  // namespace k1::testing
