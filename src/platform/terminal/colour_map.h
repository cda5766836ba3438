#pragma once
// PC attribute bytes as curses colour pairs and attributes. Pure, so the
// mapping is tested without a terminal.
#include <cstdint>

namespace k1 {

enum class colour_depth : uint8_t {
  mono,     // NO_COLOR, or a terminal without colours: plain, bold, reverse
  eight,    // 8 colours: bright foregrounds become the base colour in bold
  sixteen,  // 16 foreground colours
};

// Which depth to use for a terminal.
colour_depth choose_colour_depth(bool no_color_requested, bool has_colours, int colours, int pairs);

// The BIOS video mode the program is told about: 7 monochrome, 3 colour.
constexpr int video_mode_of(colour_depth depth) { return depth == colour_depth::mono ? 7 : 3; }

// A PC colour number (0-15) as a curses colour number: PC 1 is blue where
// curses 1 is red. Bright colours (8-15) stay 8 above their base.
short curses_colour_of(int pc_colour);

struct cell_style {
  short pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const cell_style&) const = default;
};

// How a cell of attribute `attr` is drawn.
cell_style style_of(uint8_t attr, colour_depth depth);

// Colour pairs are numbered from 0 to pair_count - 1 here, 0 being light
// grey on black, the resting colour. The host adds pair_offset to get the
// curses pair: 1 where the terminal has a spare pair, so that even the
// resting colour is sent explicitly and a terminal with a light background
// still shows light grey on black; 0 on a terminal with exactly 64 pairs,
// where curses' pair 0 is told to be light grey on black instead.
int pair_count(colour_depth depth);
int pair_offset(colour_depth depth, int terminal_pairs);
struct pair_colours {
  short foreground = 0;
  short background = 0;
  bool operator==(const pair_colours&) const = default;
};
pair_colours colours_of_pair(short pair, colour_depth depth);

}  // namespace k1
