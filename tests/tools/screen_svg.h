#pragma once
// A text screen as an SVG picture: every cell at its own position, so the
// picture looks the same whatever monospace font the viewer has; the
// block and shade characters are drawn as rectangles, not glyphs.
#include <cstdint>
#include <string>
#include <vector>

namespace k1::pictures {

struct rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const rgb&) const = default;
};

struct screen_cell {
  char32_t ch = U' ';
  rgb foreground{0xAA, 0xAA, 0xAA};
  rgb background{};
};

using screen_rows = std::vector<std::vector<screen_cell>>;

// What the program means by terminal colour `index` (0-15 in the order
// curses numbers them: 1 red, 4 blue): the PC's text palette, brown and
// all, as the screen looked on a VGA.
rgb palette_colour(int index);

constexpr int cell_width = 10;
constexpr int cell_height = 20;

// The picture of `rows`, titled `title`.
std::string screen_svg(const screen_rows& rows, const std::string& title);

}  // namespace k1::pictures
