#include "platform/text/json_text.h"

#include <cstdint>

namespace k1 {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 when
// its first byte starts none (overlong forms and surrogates included).
size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void append_code_escape(std::string& out, uint8_t value) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u00";
  out += hex[value >> 4];
  out += hex[value & 0x0F];
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = uint8_t(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += char(b);
      ++i;
    } else if (b < 0x80) {
      append_code_escape(out, b);
      ++i;
    } else if (const size_t length = utf8_sequence_length(text.substr(i))) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
  return out;
}

}  // namespace k1
