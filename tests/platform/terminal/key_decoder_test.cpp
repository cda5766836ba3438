#include "platform/terminal/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "platform/terminal/reader_text.h"

namespace k1 {
namespace {

constexpr uint8_t shift = shift_bits::left_shift;
constexpr uint8_t ctrl = shift_bits::ctrl;
constexpr uint8_t alt = shift_bits::alt;
constexpr uint8_t num = shift_bits::num_lock;

// One row of the key table. The braces of expected list the character, the scan code and the shift
// state in that order, so {0, 59, shift} is a key without a character.
struct key_case {
  const char* what;
  // Read together with function_key: a number alone does not tell decode_key whether it is a
  // character or a curses code.
  int code;
  bool function_key;
  key_event expected;
};

std::ostream& operator<<(std::ostream& os, const key_case& c) { return os << c.what; }

class decoded_keys : public ::testing::TestWithParam<key_case> {};

TEST_P(decoded_keys, become_the_pc_key) {
  const key_case& c = GetParam();
  const std::optional<key_event> key = decode_key(c.code, c.function_key);
  ASSERT_TRUE(key.has_value());
  // The casts make a mismatch print as numbers, where a byte-sized field would print as a
  // character.
  EXPECT_EQ(int(key->ch), int(c.expected.ch));
  EXPECT_EQ(int(key->scan), int(c.expected.scan));
  EXPECT_EQ(int(key->shift), int(c.expected.shift));
}

INSTANTIATE_TEST_SUITE_P(
    keys, decoded_keys,
    ::testing::Values(
        key_case{"F1", KEY_F(1), true, {0, 59, 0}}, key_case{"F10", KEY_F(10), true, {0, 68, 0}},
        key_case{"Shift-F1", KEY_F(13), true, {0, 59, shift}}, key_case{"Ctrl-F1", KEY_F(25), true, {0, 59, ctrl}},
        key_case{"Ctrl-Shift-F10", KEY_F(46), true, {0, 68, uint8_t(ctrl | shift)}},
        key_case{"Alt-F1", KEY_F(49), true, {0, 59, alt}}, key_case{"Alt-F10", KEY_F(58), true, {0, 68, alt}},
        key_case{"Alt-Shift-F2", KEY_F(62), true, {0, 60, uint8_t(alt | shift)}},
        key_case{"F11", KEY_F(11), true, {0, 133, 0}}, key_case{"F12", KEY_F(12), true, {0, 134, 0}},
        key_case{"Escape", 27, false, {27, 1, 0}}, key_case{"Enter", 13, false, {13, 28, 0}},
        key_case{"line feed as Enter", 10, false, {13, 28, 0}}, key_case{"keypad Enter", KEY_ENTER, true, {13, 28, 0}},
        key_case{"Backspace 8", 8, false, {8, 14, 0}}, key_case{"Backspace 127", 127, false, {8, 14, 0}},
        key_case{"KEY_BACKSPACE", KEY_BACKSPACE, true, {8, 14, 0}}, key_case{"Tab", 9, false, {9, 15, 0}},
        key_case{"Shift-Tab", KEY_BTAB, true, {0, 15, shift}},
        // Cursor and editing keys: keypad scan codes, never the extended bit.
        key_case{"Up", KEY_UP, true, {0, 72, 0}}, key_case{"Down", KEY_DOWN, true, {0, 80, 0}},
        key_case{"Left", KEY_LEFT, true, {0, 75, 0}}, key_case{"Right", KEY_RIGHT, true, {0, 77, 0}},
        key_case{"Home", KEY_HOME, true, {0, 71, 0}}, key_case{"End", KEY_END, true, {0, 79, 0}},
        key_case{"PgUp", KEY_PPAGE, true, {0, 73, 0}}, key_case{"PgDn", KEY_NPAGE, true, {0, 81, 0}},
        key_case{"Insert", KEY_IC, true, {0, 82, 0}}, key_case{"Delete", KEY_DC, true, {0, 83, 0}},
        key_case{"Find as Home", KEY_FIND, true, {0, 71, 0}}, key_case{"Select as End", KEY_SELECT, true, {0, 79, 0}},
        key_case{"Shift-Up", KEY_SR, true, {0, 72, shift}}, key_case{"Shift-Down", KEY_SF, true, {0, 80, shift}},
        key_case{"Shift-PgDn", KEY_SNEXT, true, {0, 81, shift}},
        key_case{"Shift-Delete", KEY_SDC, true, {0, 83, shift}},
        // The keypad: digits with the Num Lock bit, operators plain.
        key_case{"keypad 0", own_key_base + 'p', true, {'0', 82, num}},
        key_case{"keypad 8", own_key_base + 'x', true, {'8', 72, num}},
        key_case{"keypad 7 as KEY_A1", KEY_A1, true, {'7', 71, num}},
        key_case{"keypad 5 as KEY_B2", KEY_B2, true, {'5', 76, num}},
        key_case{"keypad 3 as KEY_C3", KEY_C3, true, {'3', 81, num}},
        key_case{"keypad point", own_key_base + 'n', true, {'.', 83, num}},
        key_case{"keypad star", own_key_base + 'j', true, {'*', 55, 0}},
        key_case{"keypad minus", own_key_base + 'm', true, {'-', 74, 0}},
        key_case{"keypad Enter sequence", own_key_base + 'M', true, {13, 28, 0}},
        // Printable characters with their keys.
        key_case{"a", 'a', false, {'a', 30, 0}}, key_case{"A", 'A', false, {'A', 30, shift}},
        key_case{"q", 'q', false, {'q', 16, 0}}, key_case{"z", 'z', false, {'z', 44, 0}},
        key_case{"Y", 'Y', false, {'Y', 21, shift}}, key_case{"0", '0', false, {'0', 11, 0}},
        key_case{"1", '1', false, {'1', 2, 0}}, key_case{"space", ' ', false, {' ', 57, 0}},
        key_case{"dot", '.', false, {'.', 52, 0}}, key_case{"star", '*', false, {'*', 9, shift}},
        key_case{"question", '?', false, {'?', 53, shift}}, key_case{"slash", '/', false, {'/', 53, 0}},
        key_case{"backslash", '\\', false, {'\\', 43, 0}}, key_case{"colon", ':', false, {':', 39, shift}},
        key_case{"minus", '-', false, {'-', 12, 0}}, key_case{"underscore", '_', false, {'_', 12, shift}},
        key_case{"tilde", '~', false, {'~', 41, shift}},
        // Control letters.
        key_case{"Ctrl-A", 1, false, {1, 30, ctrl}}, key_case{"Ctrl-C", 3, false, {3, 46, ctrl}},
        key_case{"Ctrl-Z", 26, false, {26, 44, ctrl}},
        // Characters beyond ASCII as their code page byte.
        key_case{"e acute", 0xE9, false, {0x82, 0, 0}}, key_case{"box line", 0x2550, false, {0xCD, 0, 0}},
        key_case{"no-break space", 0xA0, false, {0xFF, 0, 0}}),
    [](const ::testing::TestParamInfo<key_case>& param_info) {
      std::string name = param_info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(decoded_keys_table, every_printable_ascii_character_is_a_character_key_with_a_scan_code) {
  // Stops at 0x7E, as 127 decodes to Backspace with character 8.
  for (int c = 0x20; c < 0x7F; ++c) {
    const std::optional<key_event> key = decode_key(c, false);
    ASSERT_TRUE(key.has_value()) << c;
    EXPECT_EQ(int(key->ch), c);
    EXPECT_NE(key->scan, 0) << char(c);
    EXPECT_EQ(key->shift & shift_bits::extended, 0) << char(c);
    // Left Shift is the one bit allowed, as for 'A'; Ctrl, Alt or Num Lock on a plain character
    // would fail.
    EXPECT_EQ(key->shift & ~shift, 0) << char(c);
  }
}

TEST(decoded_keys_table, no_key_carries_the_extended_bit) {
  // Codes that decode to nothing are skipped, since the rule is about the keys that do come out.
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) {
    if (auto key = decode_key(code, true)) {
      EXPECT_EQ(key->shift & shift_bits::extended, 0) << code;
    }
  }
  for (int code = 0; code < 0x3000; ++code) {
    if (auto key = decode_key(code, false)) {
      EXPECT_EQ(key->shift & shift_bits::extended, 0) << code;
    }
  }
}

TEST(decoded_keys_table, codes_no_pc_key_stands_for_are_dropped) {
  // KEY_F(0) is below F1, and KEY_F(64) is past the function keys that curses reserves codes for,
  // 0 to 63.
  for (int code : {KEY_MOUSE, KEY_RESIZE, KEY_F(0), KEY_F(64), KEY_PRINT, KEY_HELP, own_key_base + 'a'}) {
    EXPECT_FALSE(decode_key(code, true).has_value()) << code;
  }
  // A glyph of a control code is no way to type that control code, and
  // characters outside the code page, C1 controls and non-characters go.
  for (int ch : {0x263A, 0x2302, 0x4E2D, 0x85, 0x110000, -1}) {
    // In code page 437, 0x263A is the picture of byte 1 and 0x2302 that of byte 127, so a bare
    // lookup would turn them into control codes.
    EXPECT_FALSE(decode_key(ch, false).has_value()) << ch;
  }
}

struct modified_case {
  const char* capability;
  std::optional<key_event> expected;
};

// The final digit, less one, is a set of bits: 1 for Shift, 2 for Alt and 4 for Ctrl. kRIT6 gives
// 5, which is Ctrl with Shift, and kEND8 gives 7, all three. A 1 would mean no modifier and 9 lies
// past the three bits, so both are refused, as are names with no digit or with two.
TEST(modified_keys, xterm_modifier_suffixes_become_shift_states) {
  const modified_case cases[] = {
      {"kUP5", key_event{0, 72, ctrl}},
      {"kDN2", key_event{0, 80, shift}},
      {"kLFT3", key_event{0, 75, alt}},
      {"kRIT6", key_event{0, 77, uint8_t(ctrl | shift)}},
      {"kHOM7", key_event{0, 71, uint8_t(ctrl | alt)}},
      {"kEND8", key_event{0, 79, uint8_t(ctrl | alt | shift)}},
      {"kPRV5", key_event{0, 73, ctrl}},
      {"kNXT4", key_event{0, 81, uint8_t(alt | shift)}},
      {"kIC2", key_event{0, 82, shift}},
      {"kDC5", key_event{0, 83, ctrl}},
      {"kUP", std::nullopt},
      {"kUP1", std::nullopt},
      {"kUP9", std::nullopt},
      {"kUP55", std::nullopt},
      {"kxIN", std::nullopt},
      {"kDN", std::nullopt},
  };
  for (const modified_case& c : cases) {
    EXPECT_EQ(decode_modified_key(c.capability), c.expected) << c.capability;
  }
}

TEST(modified_keys, every_listed_capability_decodes) {
  const auto names = modified_key_capabilities();
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
  for (std::string_view name : names) EXPECT_TRUE(decode_modified_key(name).has_value()) << name;
  // An empty list would pass both checks above, so one known name is looked up as well.
  EXPECT_NE(std::find(names.begin(), names.end(), "kUP5"), names.end());
}

TEST(extra_sequences, the_keypad_and_cursor_sequences_decode_to_keys) {
  std::set<std::string_view> seen;
  for (const key_sequence& s : extra_key_sequences()) {
    // The message leaves out the first byte, as a raw Escape would upset the terminal it is
    // printed on.
    EXPECT_TRUE(seen.insert(s.bytes).second) << "twice: " << s.bytes.substr(1);
    ASSERT_GE(s.bytes.size(), 3u);
    EXPECT_EQ(s.bytes[0], '\033');
    const std::optional<key_event> key = decode_key(s.code, true);
    EXPECT_TRUE(key.has_value()) << s.bytes.substr(1);
  }
  // Every application keypad key is defined, so none comes as Escape and letters.
  for (char final_byte : std::string_view("pqrstuvwxynjkmoXM")) {
    // These bytes follow Escape and O. In the key table 'p' is the digit 0 and 'x' the digit 8, so
    // 'p' to 'y' are the ten digits.
    EXPECT_TRUE(seen.contains(std::string("\033O") + final_byte)) << final_byte;
  }
}

// Every input goes through the mouse report reader before it is decoded:
// whatever is not a report comes out as it went in, and an Escape it held
// goes out at the next input or pause (curses has already waited its
// escape delay for a lone one).
struct through_case {
  const char* what;
  std::u32string inputs;
  // The items that come out, as read_through writes them: Escape as ESC, a letter or sign as
  // itself, other characters as U+ and hex, curses codes as fn: and decimal.
  std::string expected;
};

TEST(keys_through_the_report_reader, are_the_keys_that_went_in) {
  using testing::key_code;
  const std::u32string p(1, testing::paused);
  // KEY_MOUSE must pass here although decode_key drops it, as the reader does not sort out
  // unwanted keys. M and < with no Escape before them are plain typing.
  const through_case cases[] = {
      {"lone Escape", U"\033" + p, "ESC"},
      {"Escape twice", U"\033\033" + p, "ESC ESC"},
      {"Alt-q", U"\033q" + p, "ESC q"},
      {"Alt-Shift-M", U"\033M" + p, "ESC M"},
      {"Alt-[", U"\033[" + p, "ESC ["},
      {"Alt-[ then Escape", U"\033[\033" + p, "ESC [ ESC"},
      {"Escape then Up", U"\033" + key_code(KEY_UP) + p, "ESC fn:" + std::to_string(KEY_UP)},
      {"Escape then Enter", U"\033\r" + p, "ESC U+D"},
      {"a sequence curses did not know", U"\033[1;9Z" + p, "ESC [ 1 ; 9 Z"},
      {"M and < typed", U"M<[M[<" + p, "M < [ M [ <"},
      {"characters beyond ASCII", U"\u00E9\u2550" + p, "U+E9 U+2550"},
      {"Ctrl-C", U"\x03" + p, "U+3"},
      {"key codes", key_code(KEY_F(10)) + key_code(KEY_MOUSE) + p,
       "fn:" + std::to_string(KEY_F(10)) + " fn:" + std::to_string(KEY_MOUSE)},
  };
  for (const through_case& c : cases) {
    mouse_report_reader reader;
    EXPECT_EQ(testing::read_through(reader, c.inputs), c.expected) << c.what;
    // Each case ends in a pause, after which nothing may stay held.
    EXPECT_FALSE(reader.holding()) << c.what;
  }
}

TEST(keys_through_the_report_reader, an_escape_is_held_until_the_next_input_or_a_pause) {
  mouse_report_reader reader;
  // The reader keeps its state between calls: the Escape is missing from this result and comes out
  // in front of b in the next.
  EXPECT_EQ(testing::read_through(reader, U"a\033"), "a");
  EXPECT_EQ(testing::read_through(reader, U"b"), "ESC b");
  EXPECT_EQ(testing::read_through(reader, U"\033"), "");
  EXPECT_EQ(testing::read_through(reader, std::u32string(1, testing::paused)), "ESC");
}

}  // namespace
}  // namespace k1
