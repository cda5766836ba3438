#pragma once
// Key presses and mouse events as a PC program sees them.
#include <cstdint>

namespace k1 {

// Shift-state bits as the keyboard reports them with each key.
namespace shift_bits {
constexpr uint8_t right_shift = 0x01;
constexpr uint8_t left_shift = 0x02;
constexpr uint8_t ctrl = 0x04;
constexpr uint8_t alt = 0x08;
constexpr uint8_t scroll_lock = 0x10;
constexpr uint8_t num_lock = 0x20;
constexpr uint8_t caps_lock = 0x40;
constexpr uint8_t extended = 0x80;  // the key came after the extended-key prefix
}  // namespace shift_bits

// Keyboard scan codes of the keys the program cares about.
namespace scan {
constexpr uint8_t escape = 1;
constexpr uint8_t backspace = 14;
constexpr uint8_t tab = 15;
constexpr uint8_t enter = 28;
constexpr uint8_t space = 57;
constexpr uint8_t f1 = 59;  // F1 .. F10 are 59 .. 68
constexpr uint8_t f10 = 68;
constexpr uint8_t home = 71;
constexpr uint8_t up = 72;
constexpr uint8_t page_up = 73;
constexpr uint8_t left = 75;
constexpr uint8_t right = 77;
constexpr uint8_t end = 79;
constexpr uint8_t down = 80;
constexpr uint8_t page_down = 81;
constexpr uint8_t insert = 82;
constexpr uint8_t del = 83;
}  // namespace scan

struct key_event {
  uint8_t ch = 0;     // character code (CP437), 0 for a key without one
  uint8_t scan = 0;   // scan code
  uint8_t shift = 0;  // shift_bits, extended included
  bool operator==(const key_event&) const = default;

  // What a menu reports for the key: its character, or scan code x 256.
  int16_t code() const { return ch != 0 ? int16_t(ch) : int16_t(scan * 256); }
};

// Keys as tests and the terminal build them.
constexpr key_event char_key(uint8_t ch, uint8_t scan_code = 0) { return {ch, scan_code, 0}; }
constexpr key_event special_key(uint8_t scan_code, uint8_t shift = 0) { return {0, scan_code, shift}; }
constexpr key_event function_key(int n, uint8_t shift = 0) { return {0, uint8_t(scan::f1 + n - 1), shift}; }
constexpr key_event escape_key(uint8_t shift = 0) { return {27, scan::escape, shift}; }
constexpr key_event enter_key() { return {13, scan::enter, 0}; }
constexpr key_event backspace_key() { return {8, scan::backspace, 0}; }

enum class mouse_action : uint8_t { move, press, release };

// Mouse position in mouse units: 8 per text column or row, column 1 and
// row 1 being 0 to 7.
struct mouse_event {
  mouse_action action = mouse_action::move;
  int x = 0;
  int y = 0;
  bool operator==(const mouse_event&) const = default;
  int column() const { return x / 8 + 1; }
  int row() const { return y / 8 + 1; }
};

}  // namespace k1
