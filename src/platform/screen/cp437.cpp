#include "platform/screen/cp437.h"

#include <array>
#include <unordered_map>

namespace k1 {
namespace {

// Glyphs of 0x00 to 0x1F, 0x7F and 0x80 to 0xFF in screen order.
constexpr std::u32string_view low_glyphs = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u32string_view high_glyphs =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

static_assert(low_glyphs.size() == 32);
static_assert(high_glyphs.size() == 128);

std::array<char32_t, 256> make_table() {
  std::array<char32_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    if (i < 0x20) {
      table[i] = low_glyphs[i];
    } else if (i < 0x7F) {
      table[i] = char32_t(i);
    } else if (i == 0x7F) {
      table[i] = U'⌂';
    } else {
      table[i] = high_glyphs[i - 0x80];
    }
  }
  return table;
}

const std::array<char32_t, 256>& table() {
  static const std::array<char32_t, 256> t = make_table();
  return t;
}

const std::unordered_map<char32_t, uint8_t>& reverse_table() {
  static const std::unordered_map<char32_t, uint8_t> r = [] {
    std::unordered_map<char32_t, uint8_t> m;
    // Byte 0 shares the blank glyph with the space and is left out, so no entry holds 0 and a 0
    // result beyond ASCII can mean no match.
    for (int i = 255; i >= 1; --i) m[table()[i]] = uint8_t(i);
    for (int i = 0x20; i < 0x7F; ++i) m[char32_t(i)] = uint8_t(i);
    return m;
  }();
  return r;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) { return table()[byte]; }

uint8_t unicode_to_cp437(char32_t ch) {
  // Control codes pass unchanged too, so U+0001 and ☺ both give byte 1.
  if (ch < 0x80) return uint8_t(ch);
  auto it = reverse_table().find(ch);
  return it == reverse_table().end() ? 0 : it->second;
}

void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // For example U+2500 (─) becomes E2 94 80.
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | (ch >> 18));
    out += char(0x80 | ((ch >> 12) & 0x3F));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

std::string cp(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto b = uint8_t(utf8[i]);
    char32_t ch = 0;
    size_t len = 1;
    if (b < 0x80) {
      ch = b;
    } else if ((b & 0xE0) == 0xC0) {
      ch = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      ch = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      ch = b & 0x07;
      len = 4;
    } else {
      // A byte that cannot start a sequence costs one '?', and decoding resumes at the next byte.
      out += '?';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text becomes a single '?'.
    if (i + len > utf8.size()) {
      out += '?';
      break;
    }
    for (size_t k = 1; k < len; ++k) ch = (ch << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    i += len;
    uint8_t c = unicode_to_cp437(ch);
    // A real NUL is kept; 0 for another character means it has no CP437 form.
    out += c == 0 && ch != 0 ? '?' : char(c);
  }
  return out;
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) append_utf8(out, cp437_to_unicode(uint8_t(c)));
  return out;
}

}  // namespace k1
