#include "platform/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/screen/cp437.h"

namespace k1 {
namespace {

TEST(cp437_glyphs, all_256_bytes_have_distinct_glyphs_that_map_back) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t u = cp437_to_unicode(uint8_t(b));
    // 0x00 shows as a blank, like the space.
    if (b != 0) {
      // Two bytes sharing a character could not both map back, so a repeat is reported here by its
      // byte.
      EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " repeats a glyph";
      EXPECT_EQ(int(unicode_to_cp437(u)), b) << "byte " << b;
    }
    // The same round trip through whole strings. Byte 0 comes back as a space, 0x20, because that
    // is how it is shown.
    EXPECT_EQ(cp(cp437_to_utf8(std::string(1, char(b)))), std::string(1, char(b == 0 ? ' ' : b)));
  }
}

TEST(cp437_glyphs, tricky_bytes_show_as_the_pc_shows_them) {
  const std::pair<uint8_t, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x1B, U'←'},      {0x7F, U'⌂'}, {0xB0, U'░'},
      {0xB1, U'▒'}, {0xB2, U'▓'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'},      {0xC4, U'─'}, {0xC9, U'╔'},
      {0xCD, U'═'}, {0xCE, U'╬'}, {0xD5, U'╒'}, {0xDA, U'┌'}, {0xDB, U'█'},      {0xDC, U'▄'}, {0xDD, U'▌'},
      {0xDE, U'▐'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [byte, unicode] : cases) {
    EXPECT_EQ(uint32_t(glyph_of(byte).unicode), uint32_t(unicode)) << int(byte);
  }
}

TEST(cp437_glyphs, every_byte_has_a_printable_ascii_stand_in) {
  for (int b = 0; b < 256; ++b) {
    const glyph g = glyph_of(uint8_t(b));
    // The bounds keep out control codes and 0x7F, which a terminal could act on instead of
    // printing.
    EXPECT_GE(g.ascii, 0x20) << b;
    EXPECT_LT(g.ascii, 0x7F) << b;
    // Printable ASCII stands for itself and needs no line drawing form; 0 means there is none.
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(g.ascii, char(b));
      EXPECT_EQ(g.line_drawing, 0) << b;
    }
  }
}

TEST(cp437_glyphs, lines_and_blocks_fall_back_to_line_drawing_and_plain_ascii) {
  struct fallback_case {
    uint8_t byte;
    char line_drawing;
    char ascii;
  };
  const fallback_case cases[] = {
      {0xC4, 'q', '-'}, {0xCD, 'q', '-'}, {0xB3, 'x', '|'}, {0xBA, 'x', '|'}, {0xDA, 'l', '+'}, {0xC9, 'l', '+'},
      {0xBF, 'k', '+'}, {0xBB, 'k', '+'}, {0xC0, 'm', '+'}, {0xC8, 'm', '+'}, {0xD9, 'j', '+'}, {0xBC, 'j', '+'},
      {0xC3, 't', '+'}, {0xB4, 'u', '+'}, {0xC2, 'w', '+'}, {0xC1, 'v', '+'}, {0xC5, 'n', '+'}, {0xB0, 'h', '#'},
      {0xB1, 'a', '#'}, {0xB2, 'a', '#'}, {0xDB, '0', '#'}, {0xDC, '0', '#'}, {0xDF, '0', '#'}, {0xFE, '0', '#'},
      {0x82, 0, 'e'},   {0x80, 0, 'C'},   {0x9A, 0, 'U'},   {0xA4, 0, 'n'},
  };
  for (const fallback_case& c : cases) {
    const glyph g = glyph_of(c.byte);
    EXPECT_EQ(g.line_drawing, c.line_drawing) << int(c.byte);
    EXPECT_EQ(g.ascii, c.ascii) << int(c.byte);
  }
  // Every line and block character of the code page has a line drawing form.
  for (int b = 0xB0; b <= 0xDF; ++b) EXPECT_NE(glyph_of(uint8_t(b)).line_drawing, 0) << b;
}

}  // namespace
}  // namespace k1
