/*
 * Pins down how text lands on an 80 by 25 screen with rows and columns counted from 1, and how its
 * characters convert between UTF-8 and code page 437. Writes take the current colour and move the
 * cursor, which may rest on a full row without wrapping; the wrap, line end and scroll cases all
 * build on that pending state. The screen stores code page bytes, so text passes through `cp` on
 * its way in and `text` turns it back into UTF-8.
 */
#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include "platform/screen/cp437.h"

namespace k1 {
namespace {

// Colour 14 on 1 is stored as 0x1E: background in the high digit, foreground in the low one.
TEST(text_screen, writes_at_the_cursor_in_the_current_colour_and_advances) {
  text_screen s;
  s.set_colour(14, 1);
  s.place_cursor(3, 10);
  s.write("AB");
  EXPECT_EQ(s.at(3, 10).ch, 'A');
  EXPECT_EQ(s.at(3, 11).ch, 'B');
  EXPECT_EQ(s.at(3, 10).attr, 0x1E);
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_column(), 12);
}

// From column 79, x fills 79 and y fills 80, but the cursor still reports 80 rather than 81. The
// wrap happens only when z arrives, which lands at row 6, column 1.
TEST(text_screen, writing_column_80_leaves_the_cursor_pending_until_the_next_character) {
  text_screen s;
  s.place_cursor(5, 79);
  s.write("xy");
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_column(), 80);
  s.write("z");
  EXPECT_EQ(s.at(6, 1).ch, 'z');
  EXPECT_EQ(s.cursor_row(), 6);
  EXPECT_EQ(s.cursor_column(), 2);
}

// The line end uses up the pending wrap instead of adding to it; otherwise a full row would be
// followed by an empty one.
TEST(text_screen, a_line_end_after_a_full_row_moves_down_once) {
  text_screen s;
  s.place_cursor(5, 1);
  s.write_line(std::string(80, '#'));
  EXPECT_EQ(s.cursor_row(), 6);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.at(6, 1).ch, ' ');
}

// Since the wrap is put off, all 80 cells of the bottom row can be drawn without losing row 1.
TEST(text_screen, the_last_cell_of_row_25_never_scrolls_but_a_line_end_there_does) {
  text_screen s;
  s.place_cursor(1, 1);
  s.write("top");
  s.place_cursor(25, 1);
  s.write(std::string(80, '='));
  EXPECT_EQ(s.at(1, 1).ch, 't');
  EXPECT_EQ(s.at(25, 80).ch, '=');
  s.new_line();
  EXPECT_EQ(s.at(1, 1).ch, ' ');  // row 2 moved up into row 1
  EXPECT_EQ(s.at(24, 80).ch, '=');
  EXPECT_EQ(s.at(25, 1).ch, ' ');
  EXPECT_EQ(s.cursor_row(), 25);
}

TEST(text_screen, clear_blanks_in_the_current_colour_and_homes_the_cursor) {
  text_screen s;
  s.set_colour(0, 1);
  s.place_cursor(10, 10);
  s.clear();
  EXPECT_EQ(s.at(25, 80), (cell{' ', 0x10}));
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(text_screen, colour_numbers_pack_into_the_attribute_byte) {
  struct example {
    int fg, bg;
    uint8_t attr;
  };
  // In the last example foreground 20 is 16 + 4: the 16 moves to bit 7, the blink bit, giving 0x80
  // + 0x04 = 0x84.
  for (const auto& e : {example{7, 0, 0x07}, example{14, 0, 0x0E}, example{0, 1, 0x10}, example{1, 3, 0x31},
                        example{14, 4, 0x4E}, example{2, 0, 0x02}, example{16 + 4, 0, 0x84}}) {
    EXPECT_EQ(attribute_of(e.fg, e.bg), e.attr) << e.fg << " on " << e.bg;
  }
}

TEST(text_screen, box_characters_travel_as_cp437_and_read_back_as_utf8) {
  text_screen s;
  s.place_cursor(2, 55);
  s.write(cp("╔═╗░▄"));
  EXPECT_EQ(s.at(2, 55).ch, 0xC9);
  EXPECT_EQ(s.at(2, 56).ch, 0xCD);
  EXPECT_EQ(s.at(2, 58).ch, 0xB0);
  EXPECT_EQ(s.at(2, 59).ch, 0xDC);
  EXPECT_EQ(s.text(2, 55, 5), "╔═╗░▄");
}

TEST(cp437, every_byte_round_trips_through_unicode) {
  // Starts at 1 because byte 0 shows as a space, which maps back to 0x20 and not to 0.
  for (int b = 1; b < 256; ++b) {
    const char32_t u = cp437_to_unicode(uint8_t(b));
    EXPECT_EQ(unicode_to_cp437(u), b) << b;
  }
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'⌂');
  EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');
  // A character the code page lacks becomes a single question mark.
  EXPECT_EQ(cp("€"), "?");
}

}  // namespace
}  // namespace k1
