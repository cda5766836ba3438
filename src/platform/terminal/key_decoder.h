#pragma once
// Terminal input as PC key events. Pure: no curses state is read here, so
// the rules can be tested and fuzzed without a terminal.
#include <optional>
#include <span>
#include <string_view>

#include "platform/input/key_event.h"

namespace k1 {

// Codes this program gives, through define_key, to sequences that the
// terminal description leaves undefined: the application keypad's
// ESC O x keys get own_key_base + x. Far above the codes curses hands out
// for its own extended keys.
constexpr int own_key_base = 0x4000;

struct key_sequence {
  std::string_view bytes;
  int code;
};

// Sequences the terminal host defines when the terminal description does
// not: the application keypad and the common alternative cursor-key and
// function-key encodings, so none of them arrives as Escape plus letters.
std::span<const key_sequence> extra_key_sequences();

// One input from wget_wch: a character (is_function_key false) or a curses
// key code (KEY_UP, KEY_F(13), own keypad codes). Nothing for inputs that
// no PC key stands for; the host handles KEY_MOUSE and KEY_RESIZE itself.
std::optional<key_event> decode_key(int code, bool is_function_key);

// A curses extended key capability with an xterm modifier suffix, such as
// "kUP5" (Ctrl-Up) or "kDC3" (Alt-Delete). The host looks each up in the
// terminal description and maps the code curses gives it to this key.
std::optional<key_event> decode_modified_key(std::string_view capability);

// The capability names decode_modified_key knows, for the host to look up.
std::span<const std::string_view> modified_key_capabilities();

// The PC scan code of the key that types a printable ASCII character on a
// US keyboard, and whether that key needs Shift; scan 0 for none.
struct typed_key {
  uint8_t scan = 0;
  bool shifted = false;
};
typed_key key_for_character(char ch);

}  // namespace k1
