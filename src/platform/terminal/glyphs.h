#pragma once
// How each CP437 byte can be shown: its Unicode glyph, the VT100 line
// drawing character that stands for it (for terminals and locales without
// UTF-8) and a plain ASCII stand-in as the last resort.
#include <cstdint>

namespace k1 {

struct glyph {
  char32_t unicode = U' ';
  char line_drawing = 0;  // acsc code ('q' for a horizontal line), 0 for none
  char ascii = ' ';       // printable ASCII, always set
};

glyph glyph_of(uint8_t byte);

}  // namespace k1
