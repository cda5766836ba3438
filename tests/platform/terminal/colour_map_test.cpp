#include "platform/terminal/colour_map.h"

#include <gtest/gtest.h>

#include "platform/screen/text_screen.h"

namespace k1 {
namespace {

// The two orders differ by swapping the red and blue bits, so PC blue 1 becomes 4 and PC brown 6
// becomes 3. The brightness bit, 8, stays put: yellow 14 is 8 + 6 and becomes 8 + 3 = 11.
TEST(colour_map, pc_colours_become_curses_colours) {
  // PC: black blue green cyan red magenta brown grey; curses: black red
  // green yellow blue magenta cyan white.
  const short expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(curses_colour_of(pc), expected[pc]) << pc;
}

// The colours are those decoded from the pair, so a case doesn't depend on how pairs are numbered.
struct style_case {
  uint8_t attr;
  colour_depth depth;
  short foreground;  // curses colours of the pair
  short background;
  bool bold;
  bool blink;
  bool reverse;
};

TEST(colour_map, attributes_become_pairs_and_attributes) {
  const style_case cases[] = {
      // 16 colours: every foreground is its own colour.
      {attribute_of(7, 0), colour_depth::sixteen, 7, 0, false, false, false},
      {attribute_of(14, 0), colour_depth::sixteen, 11, 0, false, false, false},
      {attribute_of(1, 3), colour_depth::sixteen, 4, 6, false, false, false},    // 49: blue on cyan
      {attribute_of(3, 1), colour_depth::sixteen, 6, 4, false, false, false},    // 19: cyan on blue
      {attribute_of(14, 4), colour_depth::sixteen, 11, 1, false, false, false},  // 78: yellow on red
      {attribute_of(15, 7), colour_depth::sixteen, 15, 7, false, false, false},
      {0x8E, colour_depth::sixteen, 11, 0, false, true, false},
      {0xFF, colour_depth::sixteen, 15, 7, false, true, false},
      // 8 colours: a bright foreground is its base colour in bold.
      {attribute_of(14, 4), colour_depth::eight, 3, 1, true, false, false},
      {attribute_of(8, 0), colour_depth::eight, 0, 0, true, false, false},
      {attribute_of(6, 2), colour_depth::eight, 3, 2, false, false, false},
      {0x9F, colour_depth::eight, 7, 4, true, true, false},  // white on blue, blinking
      // Monochrome: plain, bold for bright text, reverse where the
      // background is brighter than the text.
      {attribute_of(7, 0), colour_depth::mono, 7, 0, false, false, false},
      {attribute_of(15, 0), colour_depth::mono, 7, 0, true, false, false},
      {attribute_of(0, 7), colour_depth::mono, 7, 0, false, false, true},
      {attribute_of(1, 3), colour_depth::mono, 7, 0, false, false, true},
      {attribute_of(3, 1), colour_depth::mono, 7, 0, false, false, false},
      {attribute_of(0, 1), colour_depth::mono, 7, 0, false, false, true},
      {attribute_of(14, 4), colour_depth::mono, 7, 0, true, false, false},
      {0x87, colour_depth::mono, 7, 0, false, true, false},
  };
  for (const style_case& c : cases) {
    const cell_style style = style_of(c.attr, c.depth);
    const pair_colours colours = colours_of_pair(style.pair, c.depth);
    SCOPED_TRACE(::testing::Message() << "attribute " << int(c.attr) << " depth " << int(c.depth));
    EXPECT_EQ(colours.foreground, c.foreground);
    EXPECT_EQ(colours.background, c.background);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.blink, c.blink);
    EXPECT_EQ(style.reverse, c.reverse);
  }
}

// Goes through all 256 attributes at both colour depths, while the table above only samples them.
// Monochrome is left out because it shows colours through bold and reverse instead of pairs.
TEST(colour_map, every_attribute_has_a_pair_of_its_own_colours) {
  for (colour_depth depth : {colour_depth::eight, colour_depth::sixteen}) {
    const int colours = depth == colour_depth::sixteen ? 16 : 8;
    for (int attr = 0; attr < 256; ++attr) {
      const cell_style style = style_of(uint8_t(attr), depth);
      // A pair outside this range would have no colours defined for it.
      ASSERT_GE(style.pair, 0);
      ASSERT_LT(style.pair, pair_count(depth));
      const pair_colours c = colours_of_pair(style.pair, depth);
      // With eight colours the remainder drops the brightness bit, so 14 is looked up as 6; bold
      // carries the brightness instead.
      EXPECT_EQ(c.foreground, curses_colour_of((attr & 0x0F) % colours)) << attr;
      // The mask leaves out the blink bit, so attributes that differ only in blinking have the
      // same colours.
      EXPECT_EQ(c.background, curses_colour_of((attr >> 4) & 7)) << attr;
    }
  }
  // The resting colour is the first pair.
  EXPECT_EQ(style_of(resting_attribute, colour_depth::sixteen).pair, 0);
  EXPECT_EQ(style_of(resting_attribute, colour_depth::eight).pair, 0);
}

// Colours alone are not enough, as each foreground and background combination needs a pair: 16 * 8
// = 128 for sixteen colours and 8 * 8 = 64 for eight. A terminal with 16 colours but 64 pairs
// therefore drops to eight, and one with 16 pairs to monochrome. Asking for no colour overrides
// whatever the terminal offers.
TEST(colour_map, the_terminal_decides_the_depth) {
  struct depth_case {
    bool no_color;
    bool has_colours;
    int colours;
    int pairs;
    colour_depth expected;
  };
  const depth_case cases[] = {
      {false, true, 256, 65536, colour_depth::sixteen}, {false, true, 16, 256, colour_depth::sixteen},
      {false, true, 8, 64, colour_depth::eight},        {false, true, 16, 64, colour_depth::eight},
      {true, true, 256, 65536, colour_depth::mono},     {false, false, 0, 0, colour_depth::mono},
      {false, true, 8, 16, colour_depth::mono},
  };
  for (const depth_case& c : cases) {
    EXPECT_EQ(choose_colour_depth(c.no_color, c.has_colours, c.colours, c.pairs), c.expected)
        << c.colours << " colours, " << c.pairs << " pairs";
  }
  // 7 is the PC's monochrome text mode and 3 its colour text mode.
  EXPECT_EQ(video_mode_of(colour_depth::mono), 7);
  EXPECT_EQ(video_mode_of(colour_depth::eight), 3);
  EXPECT_EQ(video_mode_of(colour_depth::sixteen), 3);
}

// Curses keeps pair 0 for the terminal's default colours, so shifting by one lets the resting
// colour be a defined pair. That needs one pair more than the depth uses: with exactly 128 for
// sixteen colours, or 64 for eight, the offset stays 0. Monochrome gets no shift even with plenty
// of pairs.
TEST(colour_map, the_resting_colour_is_sent_explicitly_when_a_pair_is_spare) {
  EXPECT_EQ(pair_offset(colour_depth::sixteen, 65536), 1);
  EXPECT_EQ(pair_offset(colour_depth::sixteen, 128), 0);
  EXPECT_EQ(pair_offset(colour_depth::eight, 64), 0);
  EXPECT_EQ(pair_offset(colour_depth::eight, 256), 1);
  EXPECT_EQ(pair_offset(colour_depth::mono, 65536), 0);
}

}  // namespace
}  // namespace k1
