#include "screen_svg.h"

#include <gtest/gtest.h>

#include <string>

namespace k1::pictures {
namespace {

// A row from UTF-32 text, all in one colour pair.
std::vector<screen_cell> row_of(const std::u32string& text, rgb fg, rgb bg) {
  std::vector<screen_cell> row;
  for (char32_t ch : text) row.push_back({ch, fg, bg});
  return row;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const rgb yellow = palette_colour(11);
const rgb blue = palette_colour(4);
const rgb black = palette_colour(0);

TEST(screen_svg, every_character_has_its_own_x_and_a_phrase_stays_whole) {
  // Twelve cells give the width of 120. The M stands in column 2, hence x 20, and the final u in
  // column 10, hence x 100.
  screen_rows rows = {row_of(U"  Main Menu ", yellow, black)};
  const std::string svg = screen_svg(rows, "main");
  EXPECT_NE(svg.find("width=\"120\" height=\"20\""), std::string::npos) << svg;
  // Leading and trailing blanks are background only; the blank inside
  // keeps its place.
  EXPECT_NE(svg.find("<text x=\"20 30 40 50 60 70 80 90 100\" y=\"16\" fill=\"#FFFF55\">Main Menu</text>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("xml:space=\"preserve\""), std::string::npos);
  EXPECT_NE(svg.find("<title>main</title>"), std::string::npos);
}

TEST(screen_svg, colours_split_the_runs_and_backgrounds_merge_per_row) {
  std::vector<screen_cell> row = row_of(U"ab", yellow, blue);
  const std::vector<screen_cell> tail = row_of(U"cd", black, yellow);
  row.insert(row.end(), tail.begin(), tail.end());
  // The blue of the second row touches the blue above it, yet each row keeps its own rectangle.
  // Four blanks give one rectangle 40 wide.
  const std::string svg = screen_svg({row, row_of(U"    ", yellow, blue)}, "t");
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000AA\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#FFFF55\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"20\" width=\"40\" height=\"20\" fill=\"#0000AA\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text x=\"0 10\" y=\"16\" fill=\"#FFFF55\">ab</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text x=\"20 30\" y=\"16\" fill=\"#000000\">cd</text>"), std::string::npos) << svg;
}

TEST(screen_svg, blocks_and_shades_are_rectangles_and_frames_are_cp437_glyphs) {
  const std::string svg = screen_svg({row_of(U"▄▄▄║░▌", yellow, blue)}, "t");
  // Lower halves across three cells: one rectangle over the lower half.
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"10\" width=\"30\" height=\"10\" fill=\"#FFFF55\"/>"), std::string::npos) << svg;
  // The shade is in column 4, so x is 40; it fills the whole cell in the foreground colour at a
  // quarter opacity.
  EXPECT_NE(svg.find("<rect x=\"40\" y=\"0\" width=\"10\" height=\"20\" fill=\"#FFFF55\" fill-opacity=\"0.25\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"50\" y=\"0\" width=\"5\" height=\"20\" fill=\"#FFFF55\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text x=\"30\" y=\"16\" fill=\"#FFFF55\">║</text>"), std::string::npos) << svg;
  // A block left in the text as well would be drawn twice, once as a rectangle and once as a
  // glyph.
  for (const char* glyph : {"▄", "░", "▌"}) EXPECT_EQ(count_of(svg, glyph), 0u) << glyph;
}

TEST(screen_svg, markup_and_controls_never_break_the_file) {
  const std::string svg = screen_svg({row_of(U"<&>\x1b\x7f", yellow, black)}, "a <b> & c");
  EXPECT_NE(svg.find(">&lt;&amp;&gt;?"
                     "?</text>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>a &lt;b&gt; &amp; c</title>"), std::string::npos) << svg;
  EXPECT_EQ(svg.find('\x1b'), std::string::npos);
}

TEST(screen_svg, terminal_colours_take_the_pc_text_palette) {
  EXPECT_EQ(palette_colour(0), (rgb{0, 0, 0}));
  EXPECT_EQ(palette_colour(3), (rgb{0xAA, 0x55, 0x00}));  // brown, not dark yellow
  // Terminals number blue 4 and red 1, while PC text attributes have them the other way round, so
  // a table in PC order fails here.
  EXPECT_EQ(palette_colour(4), (rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(palette_colour(7), (rgb{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(palette_colour(8), (rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(palette_colour(15), (rgb{0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace k1::pictures
