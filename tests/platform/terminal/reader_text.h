#pragma once
// The report reader's inputs and what it gives, written as text, so a
// table of cases reads like the bytes a terminal sends.
#include <string>

#include "platform/terminal/mouse_decoder.h"

namespace k1::testing {

// Inputs as wget_wch hands them over: each character one input (so a UTF-8
// character of the extended mouse form is one), `paused` where the input
// pauses, key_code(code) for a curses key code.
constexpr char32_t paused = 0xE000;
std::u32string key_code(int code);

// Printable characters as themselves, "SP", "ESC", "U+hex" for other
// characters, "fn:code" for key codes, and "mouse C,R" with "down" and
// "up" for reports; separated by blanks.
std::string describe(const std::vector<read_item>& items);

// Feeds `inputs` to `reader` and describes what comes out.
std::string read_through(mouse_report_reader& reader, const std::u32string& inputs);

}  // namespace k1::testing
