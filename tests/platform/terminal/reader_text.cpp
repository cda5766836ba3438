/*
 * Turns a string of code points into calls on a mouse report reader, gathers the items of all
 * calls in one vector and prints them in order as one line of text.
 */
#include "platform/terminal/reader_text.h"

#include <array>
#include <cstdio>
#include <variant>

namespace k1::testing {
namespace {

// Key codes travel in the string above this base, in a private use plane: code 258 becomes
// 0xF0102, and read_through subtracts the base again.
constexpr char32_t first_key_code = 0xF0000;

}  // namespace

std::u32string key_code(int code) { return std::u32string(1, char32_t(first_key_code + code)); }

std::string describe(const std::vector<read_item>& items) {
  std::string text;
  for (const read_item& item : items) {
    if (!text.empty()) text += ' ';
    if (const auto* m = std::get_if<terminal_mouse>(&item)) {
      text += "mouse " + std::to_string(m->column) + "," + std::to_string(m->row);
      if (m->pressed) text += " down";
      if (m->released) text += " up";
      continue;
    }
    const terminal_input& in = std::get<terminal_input>(item);
    // This test comes first because keys and characters share `code`: 27 is "fn:27" as a key but
    // "ESC" as a character.
    if (in.is_function_key) {
      text += "fn:" + std::to_string(in.code);
    } else if (in.code == 0x1B) {
      text += "ESC";
    } else if (in.code == ' ') {
      text += "SP";
    } else if (in.code > ' ' && in.code < 0x7F) {
      text += char(in.code);
    } else {
      std::array<char, 16> hex{};
      std::snprintf(hex.data(), hex.size(), "U+%X", unsigned(in.code));
      text += hex.data();
    }
  }
  return text;
}

std::string read_through(mouse_report_reader& reader, const std::u32string& inputs) {
  std::vector<read_item> out;
  for (char32_t c : inputs) {
    if (c == paused) {
      reader.input_paused(out);
    } else if (c >= first_key_code) {
      reader.take({int(c - first_key_code), true}, out);
    } else {
      reader.take({int(c), false}, out);
    }
  }
  return describe(out);
}

}  // namespace k1::testing
