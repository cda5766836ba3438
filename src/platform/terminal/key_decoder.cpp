#include "platform/terminal/key_decoder.h"

#include <curses.h>

#include <array>
#include <string>

#include "platform/screen/cp437.h"

namespace k1 {
namespace {

constexpr uint8_t shift_bit = shift_bits::left_shift;

// US PC keyboard, scan code set 1: the unshifted and shifted character of
// each key that types one.
struct key_row {
  uint8_t scan;
  char plain;
  char shifted;
};
// clang-format off
constexpr std::array<key_row, 48> typing_keys{{
    {2, '1', '!'},   {3, '2', '@'},   {4, '3', '#'},  {5, '4', '$'},  {6, '5', '%'},  {7, '6', '^'},
    {8, '7', '&'},   {9, '8', '*'},   {10, '9', '('}, {11, '0', ')'}, {12, '-', '_'}, {13, '=', '+'},
    {16, 'q', 'Q'},  {17, 'w', 'W'},  {18, 'e', 'E'}, {19, 'r', 'R'}, {20, 't', 'T'}, {21, 'y', 'Y'},
    {22, 'u', 'U'},  {23, 'i', 'I'},  {24, 'o', 'O'}, {25, 'p', 'P'}, {26, '[', '{'}, {27, ']', '}'},
    {30, 'a', 'A'},  {31, 's', 'S'},  {32, 'd', 'D'}, {33, 'f', 'F'}, {34, 'g', 'G'}, {35, 'h', 'H'},
    {36, 'j', 'J'},  {37, 'k', 'K'},  {38, 'l', 'L'}, {39, ';', ':'}, {40, '\'', '"'}, {41, '`', '~'},
    {43, '\\', '|'}, {44, 'z', 'Z'},  {45, 'x', 'X'}, {46, 'c', 'C'}, {47, 'v', 'V'}, {48, 'b', 'B'},
    {49, 'n', 'N'},  {50, 'm', 'M'},  {51, ',', '<'}, {52, '.', '>'}, {53, '/', '?'}, {57, ' ', ' '},
}};
// clang-format on

// The numeric keypad as the application keypad sends it (ESC O x). With
// the Num Lock state unknown its digit keys give digits, as a PC keypad
// does with Num Lock on, so they carry that bit and keep their keypad scan
// codes: that way they never match a cursor-key trap.
struct keypad_key {
  char final_byte;
  key_event key;
};
constexpr uint8_t num = shift_bits::num_lock;
constexpr std::array<keypad_key, 17> keypad_keys{{
    {'p', {'0', 82, num}},
    {'q', {'1', 79, num}},
    {'r', {'2', 80, num}},
    {'s', {'3', 81, num}},
    {'t', {'4', 75, num}},
    {'u', {'5', 76, num}},
    {'v', {'6', 77, num}},
    {'w', {'7', 71, num}},
    {'x', {'8', 72, num}},
    {'y', {'9', 73, num}},
    {'n', {'.', 83, num}},
    {'j', {'*', 55, 0}},
    {'k', {'+', 78, 0}},
    {'m', {'-', 74, 0}},
    {'o', {'/', 53, 0}},
    {'X', {'=', 13, 0}},
    {'M', {13, scan::enter, 0}},
}};

std::optional<key_event> keypad_key_of(char final_byte) {
  for (const keypad_key& k : keypad_keys) {
    if (k.final_byte == final_byte) return k.key;
  }
  return std::nullopt;
}

// The cursor and editing keys. They never carry the extended bit: they
// count as the numeric keypad's keys, so the directory listing's scroll
// traps work from any keyboard.
// clang-format off
std::optional<uint8_t> cursor_scan(int code) {
  switch (code) {
    case KEY_UP: return scan::up;
    case KEY_DOWN: return scan::down;
    case KEY_LEFT: return scan::left;
    case KEY_RIGHT: return scan::right;
    case KEY_HOME: case KEY_FIND: return scan::home;
    case KEY_END: case KEY_SELECT: case KEY_LL: return scan::end;
    case KEY_PPAGE: return scan::page_up;
    case KEY_NPAGE: return scan::page_down;
    case KEY_IC: return scan::insert;
    case KEY_DC: return scan::del;
    default: return std::nullopt;
  }
}
// clang-format on

std::optional<uint8_t> shifted_cursor_scan(int code) {
  switch (code) {
    case KEY_SR: return scan::up;
    case KEY_SF: return scan::down;
    case KEY_SLEFT: return scan::left;
    case KEY_SRIGHT: return scan::right;
    case KEY_SHOME: return scan::home;
    case KEY_SEND: return scan::end;
    case KEY_SPREVIOUS: return scan::page_up;
    case KEY_SNEXT: return scan::page_down;
    case KEY_SIC: return scan::insert;
    case KEY_SDC: return scan::del;
    default: return std::nullopt;
  }
}

// xterm numbers modified function keys in blocks of twelve: F13 is
// Shift-F1, F25 Ctrl-F1, F37 Ctrl-Shift-F1, F49 Alt-F1, F61 Alt-Shift-F1.
std::optional<key_event> function_key_of(int n) {
  if (n < 1 || n > 63) return std::nullopt;
  constexpr std::array<uint8_t, 6> block_shift{0,
                                               shift_bit,
                                               shift_bits::ctrl,
                                               uint8_t(shift_bits::ctrl | shift_bit),
                                               shift_bits::alt,
                                               uint8_t(shift_bits::alt | shift_bit)};
  const int block = (n - 1) / 12;
  const int key = (n - 1) % 12 + 1;
  const uint8_t shift = block_shift[block];
  if (key <= 10) return function_key(key, shift);
  // F11 and F12 as an enhanced keyboard's BIOS reports them.
  return special_key(uint8_t(key == 11 ? 133 : 134), shift);
}

std::optional<key_event> decode_function_key(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) return function_key_of(code - KEY_F0);
  if (auto s = cursor_scan(code)) return special_key(*s);
  if (auto s = shifted_cursor_scan(code)) return special_key(*s, shift_bit);
  switch (code) {
    case KEY_BACKSPACE: return backspace_key();
    case KEY_ENTER: return enter_key();
    case KEY_BTAB: return special_key(scan::tab, shift_bit);
    // The corner and centre keys of the keypad, as terminal descriptions name them.
    case KEY_A1: return keypad_key_of('w');
    case KEY_A3: return keypad_key_of('y');
    case KEY_B2:
    case KEY_BEG: return keypad_key_of('u');
    case KEY_C1: return keypad_key_of('q');
    case KEY_C3: return keypad_key_of('s');
    default: break;
  }
  if (code > own_key_base && code < own_key_base + 128) return keypad_key_of(char(code - own_key_base));
  return std::nullopt;
}

// Control characters as Ctrl with the key that types them.
std::optional<key_event> decode_control(int code) {
  switch (code) {
    case 8:
    case 127: return backspace_key();
    case 9: return key_event{9, scan::tab, 0};
    // A line feed only comes from terminals that send it for Enter.
    case 10:
    case 13: return enter_key();
    case 27: return escape_key();
    case 0: return key_event{0, 3, shift_bits::ctrl};  // Ctrl-2 / Ctrl-Space
    case 28: return key_event{28, 43, shift_bits::ctrl};
    case 29: return key_event{29, 27, shift_bits::ctrl};
    case 30: return key_event{30, 7, shift_bits::ctrl};
    case 31: return key_event{31, 12, shift_bits::ctrl};
    default: break;
  }
  if (code >= 1 && code <= 26) {
    const typed_key k = key_for_character(char('a' + code - 1));
    return key_event{uint8_t(code), k.scan, shift_bits::ctrl};
  }
  return std::nullopt;
}

std::optional<key_event> decode_character(int code) {
  if (code < 0x20 || code == 0x7F) return decode_control(code);
  if (code < 0x7F) {
    const typed_key k = key_for_character(char(code));
    return key_event{uint8_t(code), k.scan, k.shifted ? shift_bit : uint8_t(0)};
  }
  if (code > 0x10FFFF) return std::nullopt;
  // Beyond ASCII only the characters of the upper half of the code page:
  // a glyph of a control code (☺ for 1) is not a way to type Ctrl-A.
  const uint8_t byte = unicode_to_cp437(char32_t(code));
  if (byte < 0x80) return std::nullopt;
  return key_event{byte, 0, 0};
}

// xterm modifier parameter minus one: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
uint8_t modifier_shift(int parameter) {
  const int bits = parameter - 1;
  uint8_t shift = 0;
  if (bits & 1) shift |= shift_bit;
  if (bits & 2) shift |= shift_bits::alt;
  if (bits & 4) shift |= shift_bits::ctrl;
  return shift;
}

struct modified_base {
  std::string_view name;
  uint8_t scan;
};
constexpr std::array<modified_base, 10> modified_bases{{
    {"kUP", scan::up},
    {"kDN", scan::down},
    {"kLFT", scan::left},
    {"kRIT", scan::right},
    {"kHOM", scan::home},
    {"kEND", scan::end},
    {"kPRV", scan::page_up},
    {"kNXT", scan::page_down},
    {"kIC", scan::insert},
    {"kDC", scan::del},
}};

constexpr int first_modifier = 2;
constexpr int last_modifier = 8;

}  // namespace

std::span<const key_sequence> extra_key_sequences() {
  static const std::array<key_sequence, 43> sequences{{
      // Application keypad.
      {"\033Op", own_key_base + 'p'},
      {"\033Oq", own_key_base + 'q'},
      {"\033Or", own_key_base + 'r'},
      {"\033Os", own_key_base + 's'},
      {"\033Ot", own_key_base + 't'},
      {"\033Ou", own_key_base + 'u'},
      {"\033Ov", own_key_base + 'v'},
      {"\033Ow", own_key_base + 'w'},
      {"\033Ox", own_key_base + 'x'},
      {"\033Oy", own_key_base + 'y'},
      {"\033On", own_key_base + 'n'},
      {"\033Oj", own_key_base + 'j'},
      {"\033Ok", own_key_base + 'k'},
      {"\033Om", own_key_base + 'm'},
      {"\033Oo", own_key_base + 'o'},
      {"\033OX", own_key_base + 'X'},
      {"\033OM", own_key_base + 'M'},
      // Cursor keys in normal and application cursor mode.
      {"\033[A", KEY_UP},
      {"\033[B", KEY_DOWN},
      {"\033[C", KEY_RIGHT},
      {"\033[D", KEY_LEFT},
      {"\033OA", KEY_UP},
      {"\033OB", KEY_DOWN},
      {"\033OC", KEY_RIGHT},
      {"\033OD", KEY_LEFT},
      {"\033[H", KEY_HOME},
      {"\033[F", KEY_END},
      {"\033OH", KEY_HOME},
      {"\033OF", KEY_END},
      {"\033[1~", KEY_HOME},
      {"\033[4~", KEY_END},
      {"\033[7~", KEY_HOME},
      {"\033[8~", KEY_END},
      {"\033[2~", KEY_IC},
      {"\033[3~", KEY_DC},
      {"\033[5~", KEY_PPAGE},
      {"\033[6~", KEY_NPAGE},
      // F1 to F4 as VT100 and the Linux console send them.
      {"\033OP", KEY_F(1)},
      {"\033OQ", KEY_F(2)},
      {"\033OR", KEY_F(3)},
      {"\033OS", KEY_F(4)},
      {"\033[[A", KEY_F(1)},
      {"\033[[B", KEY_F(2)},
  }};
  return sequences;
}

std::optional<key_event> decode_key(int code, bool is_function_key) {
  return is_function_key ? decode_function_key(code) : decode_character(code);
}

std::optional<key_event> decode_modified_key(std::string_view capability) {
  for (const modified_base& base : modified_bases) {
    if (!capability.starts_with(base.name)) continue;
    const std::string_view rest = capability.substr(base.name.size());
    if (rest.size() != 1 || rest[0] < '0' + first_modifier || rest[0] > '0' + last_modifier) continue;
    return special_key(base.scan, modifier_shift(rest[0] - '0'));
  }
  return std::nullopt;
}

std::span<const std::string_view> modified_key_capabilities() {
  constexpr size_t per_base = last_modifier - first_modifier + 1;
  static const std::array<std::string, modified_bases.size()* per_base> names = [] {
    std::array<std::string, modified_bases.size() * per_base> n;
    size_t i = 0;
    for (const modified_base& base : modified_bases) {
      for (int m = first_modifier; m <= last_modifier; ++m) n[i++] = std::string(base.name) + char('0' + m);
    }
    return n;
  }();
  static const std::array<std::string_view, names.size()> views = [] {
    std::array<std::string_view, names.size()> v;
    for (size_t i = 0; i < names.size(); ++i) v[i] = names[i];
    return v;
  }();
  return views;
}

typed_key key_for_character(char ch) {
  for (const key_row& k : typing_keys) {
    if (k.plain == ch) return {k.scan, false};
    if (k.shifted == ch) return {k.scan, true};
  }
  return {};
}

}  // namespace k1
