#pragma once
// A window kit on a test machine, with helpers to fill and read the screen.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/window_kit.h"
#include "platform/screen/cp437.h"
#include "support/test_machine.h"

namespace k1::testing {

using screen_cells = std::array<cell, screen_rows * screen_columns>;

class kit_test : public ::testing::Test {
 protected:
  kit_test() {
    kit.init_windows(4);
    // The kit must not wait for the user unless a test says so.
    t.host.on_user_wait = [] { throw std::runtime_error("the kit waited for the user with nothing queued"); };
  }

  void press(std::initializer_list<key_event> keys) {
    for (const key_event& k : keys) t.m.keys.press(k);
  }
  void type(const std::string& text) {
    for (char c : text) t.m.keys.press(char_key(uint8_t(c)));
  }
  // A mouse event in the middle of a cell, as a real pointer would report it.
  void click(mouse_action action, int row, int column) {
    t.m.keys.push_mouse({action, (column - 1) * 8 + 4, (row - 1) * 8 + 4});
  }

  // Every cell different from its neighbours, so a restore that is off by
  // one cell shows.
  void fill_screen_with_pattern() {
    for (int r = 1; r <= screen_rows; ++r)
      for (int c = 1; c <= screen_columns; ++c)
        t.m.screen.put(r, c, uint8_t('!' + (r * 7 + c) % 90), uint8_t((r * 13 + c * 3) % 256));
  }

  screen_cells cells() const { return t.m.screen.cells(); }
  std::string text(int row, int column, int length) const { return t.text(row, column, length); }
  uint8_t attr(int row, int column) const { return t.attr(row, column); }
  // True when every cell of the range has the attribute.
  bool attrs_are(int row, int column, int length, uint8_t a) const {
    for (int c = column; c < column + length; ++c)
      if (attr(row, c) != a) return false;
    return true;
  }

  test_machine t;
  window_kit kit{t.m};
  std::vector<int16_t> save = std::vector<int16_t>(2100, 0);
};

}  // namespace k1::testing
