/*
 * Drives the main menu, its exit dialog and the help screen by keys and clicks, and compares the
 * screen, the highlight and the mouse limits at each wait. F10, Escape and the Quit item all lead
 * to the exit dialog, where Exit ends the program and Cancel goes back. The keys work as traps
 * beside the menu: F1 switches them off, and they come back when an item is chosen and the menu's
 * loop passes again. Many tests therefore turn on which route led to a screen and on the state it
 * left.
 */
#include <gtest/gtest.h>

#include "shell/screen.h"
#include "shell/shell_screens.h"
#include "shell/startup.h"

namespace k1::testing {
namespace {

TEST(main_menu, first_frame_has_header_box_items_and_quit_highlighted) {
  program_harness h;
  h.check([&] {
    EXPECT_EQ(h.text(2, 55, 22), "╔════════════════════╗");
    EXPECT_EQ(h.text(3, 55, 22), "║     Library        ║");
    EXPECT_EQ(h.text(4, 55, 22), "║     Main Menu      ║");
    EXPECT_EQ(h.text(5, 55, 22), "╚════════════════════╝");
    EXPECT_EQ(h.attr(3, 60), 14);
    const char* items[5] = {"     Help", "   Directory", "     Send", "   Receive", "     Quit"};
    for (int i = 0; i < 5; ++i) {
      std::string item = items[i];
      item.resize(15, ' ');
      // Five items of 15 cells start at columns 3, 18, 33, 48 and 63.
      EXPECT_EQ(h.text(23, 3 + 15 * i, 15), item);
    }
    EXPECT_EQ(h.text(22, 2, 1), "╔");
    EXPECT_EQ(h.text(24, 78, 1), "╝");
    EXPECT_EQ(highlighted_main_menu_item(h), 5);
    EXPECT_EQ(h.attr(23, 3), menu_item);
    // Pixels, eight to a cell: x 20 lies in column 3, the first of Help, and 608 begins column 77,
    // the last of Quit.
    EXPECT_EQ(h.p.m.mouse.x_low, 20);
    EXPECT_EQ(h.p.m.mouse.x_high, 608);
    EXPECT_EQ(h.p.m.mouse.y_low, 178);
    EXPECT_EQ(h.p.m.mouse.y_high, 180);
    EXPECT_TRUE(h.p.m.mouse.visible);
  });
  EXPECT_FALSE(h.start());
}

struct exit_route {
  const char* name;
  key_event key;
};

// Names each case by its route instead of a number. GoogleTest takes only letters, digits and
// underscores here, and the names must differ.
std::string route_name(const ::testing::TestParamInfo<exit_route>& route) { return route.param.name; }

class exit_through : public ::testing::TestWithParam<exit_route> {};

TEST_P(exit_through, exit_button_ends_with_status_zero_and_cursor_on_row_24) {
  program_harness h;
  h.press(GetParam().key).check([&] {
    EXPECT_TRUE(exit_dialog_shown(h));
    EXPECT_EQ(h.text(6, 59, 6), " Exit ");
    EXPECT_EQ(h.text(6, 68, 6), "Cancel");
    // x 464 begins column 59, where Exit starts, and 578 lies in column 73, the last of Cancel. y
    // 44 is inside row 6.
    EXPECT_EQ(h.p.m.mouse.x_low, 464);
    EXPECT_EQ(h.p.m.mouse.x_high, 578);
    EXPECT_EQ(h.p.m.mouse.y_low, 44);
    EXPECT_EQ(h.p.m.mouse.y_high, 44);
  });
  h.enter();
  EXPECT_EQ(h.start(), 0);
  EXPECT_EQ(h.p.m.screen.cursor_row(), 24);
  EXPECT_EQ(h.p.m.screen.cursor_column(), 1);
  EXPECT_FALSE(h.p.mpu.installed());
}

// Caps Lock does not keep Escape from its trap, nor Alt F10. The quit_item case is a plain Enter,
// which works because the menu starts on Quit.
INSTANTIATE_TEST_SUITE_P(keys, exit_through,
                         ::testing::Values(exit_route{"f10", function_key(10)}, exit_route{"escape", escape_key()},
                                           exit_route{"escape_caps_lock", escape_key(shift_bits::caps_lock)},
                                           exit_route{"f10_with_alt", function_key(10, shift_bits::alt)},
                                           exit_route{"quit_item", enter_key()}),
                         route_name);

TEST(exit_dialog, a_click_on_quit_opens_it_and_a_click_on_exit_ends_with_status_zero) {
  program_harness h;
  // Row 23 begins at y 176, above the bar's range (y 178-180), and row 6
  // at y 40, above the dialog's (y 44): their cells count all the same.
  h.click(23, 63).check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  // The first cell of Exit; the click above was on the first cell of Quit, column 3 + 4 * 15 = 63.
  h.click(6, 59);
  EXPECT_EQ(h.start(), 0);
  EXPECT_FALSE(h.p.mpu.installed());
}

TEST(exit_dialog, exit_without_interface_ends_the_same_way) {
  program_harness h({.card = false});
  h.press(f10()).enter();
  EXPECT_EQ(h.start(), 0);
  EXPECT_EQ(h.p.m.screen.cursor_row(), 24);
  EXPECT_EQ(h.p.m.screen.cursor_column(), 1);
}

// The dialog was opened by a trap, so Cancel returns into the menu where it stood: Send stays
// highlighted and the mouse limits are still the dialog's.
TEST(exit_dialog, cancel_keeps_the_highlight_and_leaves_the_mouse_on_the_dialog_row) {
  program_harness h;
  h.press(special_key(scan::left)).press(f10());
  cancel_exit_dialog(h);
  h.check([&] {
    EXPECT_FALSE(exit_dialog_shown(h));
    EXPECT_EQ(highlighted_main_menu_item(h), 4);
    EXPECT_EQ(h.p.m.mouse.x_low, 464);
    EXPECT_EQ(h.p.m.mouse.x_high, 578);
    EXPECT_EQ(h.p.m.mouse.y_low, 44);
    EXPECT_EQ(h.p.m.mouse.y_high, 44);
    // The screen under the dialog is back.
    EXPECT_EQ(h.text(3, 55, 22), "║     Library        ║");
  });
  EXPECT_FALSE(h.start());
}

TEST(exit_dialog, escape_while_it_waits_reopens_it_after_cancel) {
  program_harness h;
  // The Escape pressed during the dialog is held, not lost: it opens the dialog again after the
  // first Cancel. The second Cancel has nothing held and returns to the menu.
  h.press(f10()).press(escape_key()).check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  cancel_exit_dialog(h);
  h.check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  cancel_exit_dialog(h);
  h.check([&] {
    EXPECT_FALSE(exit_dialog_shown(h));
    EXPECT_TRUE(main_menu_shown(h));
  });
  EXPECT_FALSE(h.start());
}

// Num Lock makes Escape miss its trap, while Caps Lock does not. The plain Escape afterwards shows
// that the trap itself was still on.
TEST(exit_dialog, escape_with_num_lock_is_not_trapped) {
  program_harness h;
  h.press(escape_key(shift_bits::num_lock)).check([&] {
    EXPECT_FALSE(exit_dialog_shown(h));
    EXPECT_EQ(highlighted_main_menu_item(h), 5);
  });
  h.press(escape_key()).check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  EXPECT_FALSE(h.start());
}

// Quit is a menu choice, so Cancel starts a new pass of the loop: the header is drawn again and
// the mouse limits are the menu bar's. After a trap, Cancel leaves both as they were.
TEST(exit_dialog, quit_then_cancel_redraws_header_and_menu_with_quit_highlighted) {
  program_harness h;
  // F1 puts the help header where the main menu's header box was.
  h.press(f1()).check([&] { EXPECT_EQ(h.text(3, 55, 22), "║     Main Menu      ║"); });
  h.enter();
  h.check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  cancel_exit_dialog(h);
  h.check([&] {
    EXPECT_EQ(h.text(3, 55, 22), "║     Library        ║");
    EXPECT_EQ(h.text(4, 55, 22), "║     Main Menu      ║");
    EXPECT_EQ(highlighted_main_menu_item(h), 5);
    EXPECT_EQ(h.p.m.mouse.x_low, 20);
    EXPECT_EQ(h.p.m.mouse.y_low, 178);
  });
  EXPECT_FALSE(h.start());
}

TEST(help, f1_turns_every_trap_off_until_an_item_is_chosen) {
  program_harness h;
  h.press(f1()).check([&] {
    EXPECT_NE(h.row(8).find("The K1 Tonquill is designed to send and"), std::string::npos);
    // The menu bar stays live under the help screen.
    EXPECT_EQ(highlighted_main_menu_item(h), 5);
  });
  // These keys must do nothing while the traps are off, neither opening the dialog nor moving the
  // highlight.
  for (key_event dead : {f1(), f10(), escape_key(), escape_key(shift_bits::caps_lock)}) {
    h.press(dead).check([&] {
      EXPECT_FALSE(exit_dialog_shown(h));
      EXPECT_EQ(h.text(3, 55, 22), "║     Main Menu      ║");
      EXPECT_EQ(highlighted_main_menu_item(h), 5);
    });
  }
  // Choosing Quit passes the loop's trap step again.
  h.enter().check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  cancel_exit_dialog(h);
  h.press(escape_key()).check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  EXPECT_FALSE(h.start());
}

// Typing h moves the highlight to Help, and Enter chooses it. Unlike F1, this way passes the loop
// again, so the main menu's header is back, Quit is highlighted and F10 works at once.
TEST(help, item_shows_help_and_the_next_pass_starts_on_quit_again) {
  program_harness h;
  h.type("h").check([&] { EXPECT_EQ(highlighted_main_menu_item(h), 1); });
  h.enter().check([&] {
    EXPECT_NE(h.row(8).find("The K1 Tonquill is designed to send and"), std::string::npos);
    EXPECT_EQ(h.text(3, 55, 22), "║     Library        ║");
    EXPECT_EQ(highlighted_main_menu_item(h), 5);
  });
  h.press(f10()).check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  EXPECT_FALSE(h.start());
}

// Starting without a card leaves a message box to remove. F1 puts the background back in its place
// but keeps the message text, from which the next pass draws the box again.
TEST(help, removes_the_message_box_and_the_next_pass_shows_it_again) {
  program_harness h({.card = false});
  h.check([&] { EXPECT_EQ(h.text(15, 4, 1), "╔"); });
  h.press(f1()).check([&] {
    EXPECT_EQ(h.text(15, 4, 1), "▄");
    EXPECT_EQ(h.text(16, 4, 7), "▄▄▄▄░░░");
    EXPECT_EQ(h.p.st.message_text, "      MPU co-processor            NOT FOUND");
  });
  h.type("h").enter().check([&] {
    EXPECT_EQ(h.text(15, 4, 1), "╔");
    EXPECT_EQ(h.text(16, 5, 28), "      MPU co-processor      ");
  });
  EXPECT_FALSE(h.start());
}

}  // namespace
}  // namespace k1::testing
