#include "platform/files/file_name.h"

#include <cstdint>

#include "platform/screen/cp437.h"

namespace k1 {

namespace {

constexpr uint8_t first_above_ascii = 0x80;

// The character of the UTF-8 sequence at `at`, and its length; a length
// of 0 for a byte that does not start a valid sequence (overlong forms,
// surrogates and code points past U+10FFFF included).
struct decoded {
  char32_t ch = 0;
  size_t length = 0;
};

decoded decode_at(std::string_view text, size_t at) {
  const auto lead = uint8_t(text[at]);
  size_t length;
  char32_t ch;
  char32_t least;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, ch = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, ch = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, ch = lead & 0x07u, least = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (size_t k = 1; k < length; ++k) {
    const auto next = uint8_t(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    ch = (ch << 6) | (next & 0x3Fu);
  }
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return {};
  return {ch, length};
}

// The CP437 byte above ASCII that shows `ch`, 0 for none. The glyphs CP437
// also draws for control bytes do not count: on the program side those
// bytes are the controls themselves.
uint8_t cp437_byte_above_ascii(char32_t ch) {
  const uint8_t byte = unicode_to_cp437(ch);
  return byte >= first_above_ascii ? byte : 0;
}

}  // namespace

std::string name_on_disk(std::string_view cp437_name) {
  std::string out;
  out.reserve(cp437_name.size());
  for (const char c : cp437_name) {
    const auto byte = uint8_t(c);
    if (byte < first_above_ascii)
      out += c;
    else
      append_utf8(out, cp437_to_unicode(byte));
  }
  return out;
}

std::string name_on_screen(std::string_view disk_name) {
  std::string out;
  out.reserve(disk_name.size());
  for (size_t at = 0; at < disk_name.size();) {
    const decoded d = decode_at(disk_name, at);
    if (d.length == 0) {
      out += '?';
      ++at;
      continue;
    }
    at += d.length;
    if (d.ch < first_above_ascii) {
      out += char(d.ch);
      continue;
    }
    const uint8_t byte = cp437_byte_above_ascii(d.ch);
    out += byte != 0 ? char(byte) : '?';
  }
  return out;
}

}  // namespace k1
