#pragma once
// What the shell's screens look like to a test reading the screen back.
#include <string>

#include "harness/program_harness.h"
#include "platform/input/key_event.h"

namespace k1::testing {

constexpr uint8_t highlighted_item = 0x13;  // blue on cyan, reversed
constexpr uint8_t menu_item = 49;

inline bool exit_dialog_shown(const program_harness& h) { return h.row(3).find("Exit to DOS") != std::string::npos; }

inline bool main_menu_shown(const program_harness& h) {
  return h.text(3, 55, 22) == "║     Library        ║" && h.text(23, 63, 15) == "     Quit      ";
}

// The menu item (1 Help .. 5 Quit) whose cells are highlighted, 0 for none.
inline int highlighted_main_menu_item(const program_harness& h) {
  int found = 0;
  for (int item = 1; item <= 5; ++item) {
    if (h.attr(23, 3 + 15 * (item - 1)) == highlighted_item) found = found == 0 ? item : -1;
  }
  return found;
}

// Right moves the highlight from " Exit " to "Cancel".
inline void cancel_exit_dialog(program_harness& h) {
  h.press(special_key(scan::right));
  h.enter();
}

inline key_event f1() { return function_key(1); }
inline key_event f10() { return function_key(10); }

}  // namespace k1::testing
