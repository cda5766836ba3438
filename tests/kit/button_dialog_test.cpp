#include <gtest/gtest.h>

#include <optional>

#include "kit_fixture.h"

namespace k1::testing {
namespace {

// The exit dialog as the program asks for it, at row 2, column 53.
class exit_dialog : public kit_test {
 protected:
  // Option 15 carries the row and option 14 the column. They have to be set before the dialog
  // runs, because the call itself takes no position.
  exit_dialog() {
    kit.set_window_option(15, 2);
    kit.set_window_option(14, 53);
  }
  int16_t run() { return kit.button_dialog(" Exit ", "Cancel", 2, 78, "Exit to DOS", 1, 24, 2, dialog_save); }
  // Runs the dialog and keeps the screen as it was at its first wait.
  int16_t run_and_look(std::initializer_list<key_event> then) {
    // The hook stays installed after this function returns, so it captures its own copy of the
    // keys instead of the caller's initializer list.
    std::vector<key_event> keys(then);
    t.host.on_user_wait = [this, keys] {
      // A later wait must not overwrite the first picture, which shows the dialog before any key
      // has acted on it.
      if (!shown) shown = cells();
      for (const key_event& k : keys) t.m.keys.press(k);
    };
    return run();
  }
  std::vector<int16_t> dialog_save = std::vector<int16_t>(201, 0);
  std::optional<screen_cells> shown;
  std::string shown_text(int row, int column, int length) const {
    // The saved cells are copied into a scratch screen so that its text() can do the conversion to
    // a string. The picture must have been taken by then, hence the ASSERT_TRUE(shown) in the
    // tests.
    text_screen s;
    for (int r = 1; r <= screen_rows; ++r)
      for (int c = 1; c <= screen_columns; ++c) s.at(r, c) = (*shown)[size_t((r - 1) * 80 + c - 1)];
    return s.text(row, column, length);
  }
  uint8_t shown_attr(int row, int column) const { return (*shown)[size_t((row - 1) * 80 + column - 1)].attr; }
};

// The box is 24 columns of interior plus two of frame. Each button is its 6-character label plus a
// frame, so 8 + 1 + 8 = 17 columns are used and 7 are left over: 4 go to the left and 3 to the
// right, which puts the buttons at columns 58 to 65 and 67 to 74.
TEST_F(exit_dialog, lays_out_its_box_message_and_buttons) {
  EXPECT_EQ(run_and_look({enter_key()}), 1);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown_text(2, 53, 26), "╔════════════════════════╗");
  EXPECT_EQ(shown_text(3, 53, 26), "║      Exit to DOS       ║");
  EXPECT_EQ(shown_text(4, 53, 26), "║                        ║");
  EXPECT_EQ(shown_text(5, 53, 26), "║    ┌──────┐ ┌──────┐   ║");
  EXPECT_EQ(shown_text(6, 53, 26), "║    │ Exit │ │Cancel│   ║");
  EXPECT_EQ(shown_text(7, 53, 26), "║    └──────┘ └──────┘   ║");
  EXPECT_EQ(shown_text(8, 53, 26), "╚════════════════════════╝");
  EXPECT_EQ(shown_text(6, 59, 6), " Exit ");
  EXPECT_EQ(shown_text(6, 68, 6), "Cancel");
  EXPECT_EQ(shown_attr(2, 53), 78);
  EXPECT_EQ(shown_attr(3, 60), 78);
  EXPECT_EQ(shown_attr(4, 60), 78);
  // " Exit " is highlighted first: brightened; Cancel in the button attribute.
  for (int c = 58; c <= 65; ++c) EXPECT_EQ(shown_attr(6, c), 2 | 8) << c;
  for (int c = 67; c <= 74; ++c) EXPECT_EQ(shown_attr(6, c), 2) << c;
  EXPECT_EQ(shown_attr(5, 67), 2);
  EXPECT_EQ(shown_attr(6, 66), 78);
  EXPECT_EQ(shown_text(9, 53, 26), std::string(26, ' '));
  EXPECT_EQ(shown_text(2, 52, 1), " ");
}

// Each wait checks the effect of the key queued at the wait before, when the dialog has had time
// to redraw. At the third wait Left wraps from the first button to the second, so Enter returns 2.
TEST_F(exit_dialog, the_highlight_follows_left_and_right) {
  int waits = 0;
  t.host.on_user_wait = [&] {
    ++waits;
    if (waits == 1) {
      press({special_key(scan::right)});
    } else if (waits == 2) {
      EXPECT_EQ(attr(6, 59), 2);
      EXPECT_EQ(attr(6, 68), 2 | 8);
      press({special_key(scan::left)});
    } else {
      EXPECT_EQ(attr(6, 59), 2 | 8);
      EXPECT_EQ(attr(6, 68), 2);
      press({special_key(scan::left), enter_key()});
    }
  };
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(waits, 3);
}

struct dialog_keys {
  const char* name;
  std::vector<key_event> keys;
  int16_t chosen;
};

class dialog_choices : public exit_dialog, public ::testing::WithParamInterface<dialog_keys> {};

TEST_P(dialog_choices, choose_the_highlighted_button) {
  for (const key_event& k : GetParam().keys) t.m.keys.press(k);
  EXPECT_EQ(run(), GetParam().chosen);
  // An empty queue shows that the dialog read the whole sequence, including the keys it ignores.
  EXPECT_FALSE(t.m.keys.has_key());
}

INSTANTIATE_TEST_SUITE_P(
    exit_dialog, dialog_choices,
    ::testing::Values(dialog_keys{"enter", {enter_key()}, 1}, dialog_keys{"space", {char_key(' ', scan::space)}, 1},
                      dialog_keys{"right_enter", {special_key(scan::right), enter_key()}, 2},
                      dialog_keys{"right_space", {special_key(scan::right), char_key(' ', scan::space)}, 2},
                      dialog_keys{"right_wraps", {special_key(scan::right), special_key(scan::right), enter_key()}, 1},
                      dialog_keys{"left_wraps", {special_key(scan::left), enter_key()}, 2},
                      dialog_keys{"escape_and_others_do_nothing",
                                  {escape_key(), char_key('c'), function_key(1), special_key(scan::down),
                                   special_key(scan::right), enter_key()},
                                  2}),
    [](const ::testing::TestParamInfo<dialog_keys>& param_info) { return std::string(param_info.param.name); });

TEST_F(exit_dialog, puts_back_the_screen_under_the_box) {
  // With a pattern instead of blanks, a restore that is shifted or incomplete changes the
  // comparison.
  fill_screen_with_pattern();
  const screen_cells before = cells();
  press({special_key(scan::right), enter_key()});
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(cells(), before);
}

TEST_F(exit_dialog, a_save_area_too_small_still_gets_the_screen_back) {
  fill_screen_with_pattern();
  const screen_cells before = cells();
  // Ten 16-bit elements are 20 bytes, far too few for the 26 * 7 = 182 cells under the box, yet
  // the screen must come back whole.
  dialog_save.assign(10, 0);
  press({enter_key()});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(cells(), before);
}

// Window 3 stands for a window the program already has open. The dialog must leave it open and
// leave no other window number in use when it returns.
TEST_F(exit_dialog, takes_no_window_number_of_the_program) {
  ASSERT_EQ(kit.open_window(1, 21, 80, 25, 9, 49, "", save, 3), 3);
  const screen_cells before = cells();
  press({enter_key()});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(cells(), before);
  EXPECT_TRUE(kit.is_open(3));
  for (int16_t n = 1; n <= max_windows; ++n)
    if (n != 3) {
      EXPECT_FALSE(kit.is_open(n)) << n;
    }
  // And a second dialog opens as well as the first.
  press({special_key(scan::right), enter_key()});
  EXPECT_EQ(run(), 2);
}

TEST_F(exit_dialog, the_mouse_picks_a_button) {
  // The ranges are in pixels, and click() reports the middle of a cell: row 6 gives 5 * 8 + 4 =
  // 44, the one y value allowed here. Column 70 gives 556 and column 60 gives 476, both within 464
  // to 578.
  kit.set_mouse_x_range(464, 578);
  kit.set_mouse_y_range(44, 44);
  click(mouse_action::press, 6, 70);
  click(mouse_action::release, 6, 70);
  EXPECT_EQ(run(), 2);

  click(mouse_action::press, 6, 60);
  click(mouse_action::release, 6, 60);
  EXPECT_EQ(run(), 1);
}

TEST_F(exit_dialog, clicks_outside_the_mouse_range_are_ignored) {
  kit.set_mouse_x_range(464, 578);
  kit.set_mouse_y_range(44, 44);
  click(mouse_action::press, 5, 70);  // Cancel's frame: row 5 is outside the range
  click(mouse_action::release, 5, 70);
  // This press is in range and highlights Cancel, but the release at column 62 is over the other
  // button, so nothing is chosen and the dialog goes on to wait for Enter.
  click(mouse_action::press, 6, 70);  // on Cancel, released off it
  click(mouse_action::release, 6, 62);
  t.host.on_user_wait = [this] { press({enter_key()}); };
  EXPECT_EQ(run(), 2);  // the press on Cancel moved the highlight there
}

TEST_F(kit_test, a_dialog_without_position_options_is_centred) {
  std::optional<screen_cells> shown;
  t.host.on_user_wait = [&] {
    shown = cells();
    press({enter_key()});
  };
  std::vector<int16_t> area(201);
  EXPECT_EQ(kit.button_dialog("Yes", "No", 1, 78, "Sure?", 1, 20, 2, area), 1);
  ASSERT_TRUE(shown);
  // 22 x 7: columns 30 to 51, rows 10 to 16.
  const auto at = [&](int r, int c) { return (*shown)[size_t((r - 1) * 80 + c - 1)]; };
  EXPECT_EQ(at(10, 30).ch, uint8_t(cp("┌")[0]));
  EXPECT_EQ(at(16, 51).ch, uint8_t(cp("┘")[0]));
  EXPECT_EQ(at(10, 29).attr, resting_attribute);
  // Buttons 5 + 1 + 4 = 10 wide in a 20-column interior: margin 10, 5 on the left.
  EXPECT_EQ(at(14, 37).ch, 'Y');
  // The 5-column margin fills columns 31 to 35. Yes with its frame takes 36 to 40, column 41 is
  // the gap, and the frame of No starts at 42, so its first letter is at 43.
  EXPECT_EQ(at(14, 43).ch, 'N');
}

// A 26 by 7 box at column 70, row 22 would reach column 95 and row 28. It is moved back until its
// last cell is at column 80, row 25, which puts its first at column 55, row 19.
TEST_F(kit_test, a_dialog_placed_off_the_screen_is_moved_onto_it) {
  kit.set_window_option(14, 70);
  kit.set_window_option(15, 22);
  std::optional<screen_cells> shown;
  t.host.on_user_wait = [&] {
    shown = cells();
    press({enter_key()});
  };
  std::vector<int16_t> area(201);
  EXPECT_EQ(kit.button_dialog(" Exit ", "Cancel", 2, 78, "Exit to DOS", 1, 24, 2, area), 1);
  ASSERT_TRUE(shown);
  const auto at = [&](int r, int c) { return (*shown)[size_t((r - 1) * 80 + c - 1)]; };
  EXPECT_EQ(at(19, 55).ch, uint8_t(cp("╔")[0]));
  EXPECT_EQ(at(25, 80).ch, uint8_t(cp("╝")[0]));
}

}  // namespace
}  // namespace k1::testing
