#include "kit/attributes.h"

#include <array>
#include <cstddef>

namespace k1 {
namespace {

// How bright each of the 16 PC colours looks, 0 darkest.
constexpr std::array<int, 16> brightness = {
    0,   // black
    1,   // blue
    5,   // green
    7,   // cyan
    2,   // red
    3,   // magenta
    6,   // brown
    11,  // light grey
    4,   // dark grey
    8,   // light blue
    12,  // light green
    13,  // light cyan
    9,   // light red
    10,  // light magenta
    14,  // yellow
    15,  // white
};

constexpr uint8_t blink_bit = 0x80;
constexpr uint8_t mono_normal = 0x07;
constexpr uint8_t mono_intense = 0x0F;
constexpr uint8_t mono_reversed = 0x70;
constexpr uint8_t mono_hidden = 0x00;

}  // namespace

uint8_t swapped_colours(uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  return uint8_t((attr & blink_bit) | ((foreground & 0x07) << 4) | background);
}

uint8_t monochrome_form(uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  const uint8_t blink = attr & blink_bit;
  const int fg = brightness[std::size_t(foreground)];
  const int bg = brightness[std::size_t(background)];
  if (fg > bg) {
    // Dark grey is a dim colour: it stays normal, not intense.
    const bool intense = foreground > 8;
    return uint8_t(blink | (intense ? mono_intense : mono_normal));
  }
  if (fg < bg) return uint8_t(blink | mono_reversed);
  // Both the same colour: a solid block, dark or light like its colour.
  return uint8_t(blink | (background == 0 ? mono_hidden : mono_reversed));
}

uint8_t highlighted(uint8_t attr) {
  if ((attr & 0x08) == 0) return uint8_t(attr | 0x08);
  return swapped_colours(attr);
}

}  // namespace k1
