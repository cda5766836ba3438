#include "platform/terminal/glyphs.h"

#include <string_view>

#include "platform/screen/cp437.h"

namespace k1 {
namespace {

// ASCII stand-ins for 0x00 to 0x1F, and for 0x80 to 0xFF in screen order:
// letters lose their accents, lines become + - |, blocks and shades #.
constexpr std::string_view low_ascii = " oo*****#o#oodd*><|!PS-|^v><L-^v";
constexpr std::string_view high_ascii =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsmtFTOd8fen"
    "=+><||/=o..Vn2# ";
static_assert(low_ascii.size() == 32);
static_assert(high_ascii.size() == 128);

// VT100 line drawing characters for the lines, blocks and a few symbols.
// clang-format off
char line_drawing_of(char32_t ch) {
  switch (ch) {
    // Single, double and mixed lines share one code, as the VT100 set has only single lines.
    case U'─': case U'═': return 'q';
    case U'│': case U'║': return 'x';
    case U'┌': case U'╔': case U'╒': case U'╓': return 'l';
    case U'┐': case U'╗': case U'╕': case U'╖': return 'k';
    case U'└': case U'╚': case U'╘': case U'╙': return 'm';
    case U'┘': case U'╝': case U'╛': case U'╜': return 'j';
    case U'├': case U'╞': case U'╟': case U'╠': return 't';
    case U'┤': case U'╡': case U'╢': case U'╣': return 'u';
    case U'┬': case U'╤': case U'╥': case U'╦': return 'w';
    case U'┴': case U'╧': case U'╨': case U'╩': return 'v';
    case U'┼': case U'╪': case U'╫': case U'╬': return 'n';
    case U'░': return 'h';
    case U'▒': case U'▓': return 'a';
    case U'█': case U'▄': case U'▀': case U'▌': case U'▐': case U'■': return '0';
    case U'°': return 'f';
    case U'±': return 'g';
    case U'≤': return 'y';
    case U'≥': return 'z';
    case U'π': return '{';
    case U'£': return '}';
    case U'·': case U'∙': return '~';
    case U'♦': return '`';
    default: return 0;
  }
}
// clang-format on

}  // namespace

glyph glyph_of(uint8_t byte) {
  glyph g;
  g.unicode = cp437_to_unicode(byte);
  g.line_drawing = line_drawing_of(g.unicode);
  if (byte < 0x20) {
    g.ascii = low_ascii[byte];
  } else if (byte < 0x7F) {
    g.ascii = char(byte);
  } else if (byte == 0x7F) {
    g.ascii = '^';
  } else {
    g.ascii = high_ascii[byte - 0x80];
  }
  return g;
}

}  // namespace k1
