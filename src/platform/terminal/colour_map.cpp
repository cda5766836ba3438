#include "platform/terminal/colour_map.h"

#include <array>

namespace k1 {
namespace {

constexpr std::array<short, 8> pc_to_curses{0, 4, 2, 6, 1, 5, 3, 7};

// Pair number of a PC foreground and background: the foreground's bits are
// flipped against 7 so that light grey on black lands on pair 0.
short pair_of(int foreground, int background) { return short(((foreground ^ 7) << 3) | background); }

// Brightness rank of a PC colour without its intensity bit: green weighs
// most, then red, then blue.
int brightness(int pc) { return (pc & 1) + ((pc >> 2) & 1) * 2 + ((pc >> 1) & 1) * 4; }

}  // namespace

colour_depth choose_colour_depth(bool no_color_requested, bool has_colours, int colours, int pairs) {
  if (no_color_requested || !has_colours || colours < 8 || pairs < 64) return colour_depth::mono;
  if (colours >= 16 && pairs >= 128) return colour_depth::sixteen;
  return colour_depth::eight;
}

short curses_colour_of(int pc_colour) { return short(pc_to_curses[pc_colour & 7] + (pc_colour & 8)); }

cell_style style_of(uint8_t attr, colour_depth depth) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  cell_style style;
  style.blink = (attr & 0x80) != 0;
  switch (depth) {
    case colour_depth::sixteen: style.pair = pair_of(foreground, background); break;
    case colour_depth::eight:
      style.pair = pair_of(foreground & 7, background);
      style.bold = (foreground & 8) != 0;
      break;
    case colour_depth::mono:
      // A background brighter than the text reads as inverse video; the
      // intensity bit reads as bold.
      style.reverse = brightness(background) > brightness(foreground & 7);
      style.bold = (foreground & 8) != 0;
      break;
  }
  return style;
}

int pair_count(colour_depth depth) {
  switch (depth) {
    case colour_depth::sixteen: return 128;
    case colour_depth::eight: return 64;
    case colour_depth::mono: return 1;
  }
  return 1;
}

int pair_offset(colour_depth depth, int terminal_pairs) {
  return depth != colour_depth::mono && terminal_pairs > pair_count(depth) ? 1 : 0;
}

pair_colours colours_of_pair(short pair, colour_depth depth) {
  if (depth == colour_depth::mono) return {7, 0};
  const int foreground = (pair >> 3) ^ 7;
  const int background = pair & 7;
  return {curses_colour_of(foreground), curses_colour_of(background)};
}

}  // namespace k1
