#pragma once
// Code page 437: the character set of the PC text screen, and the bridge
// between it and the UTF-8 used by the source code and the terminal.
#include <cstdint>
#include <string>
#include <string_view>

namespace k1 {

// The Unicode character a CP437 byte shows as on the PC screen
// (0x00 shows as a blank, 0x01 to 0x1F and 0x7F as their glyphs).
char32_t cp437_to_unicode(uint8_t byte);

// The CP437 byte that shows a Unicode character; 0 when none does.
// ASCII maps to itself.
uint8_t unicode_to_cp437(char32_t ch);

// UTF-8 text as CP437 bytes; characters without a CP437 form become '?'.
// Program texts are written in UTF-8 in the source and pass through here.
std::string cp(std::string_view utf8);

// CP437 bytes as UTF-8, each byte by its screen glyph.
std::string cp437_to_utf8(std::string_view cp437);

// Appends one Unicode character to a UTF-8 string.
void append_utf8(std::string& out, char32_t ch);

}  // namespace k1
