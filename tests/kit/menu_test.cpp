#include <gtest/gtest.h>

#include <optional>

#include "kit_fixture.h"

namespace k1::testing {
namespace {

// Attribute 49 is 0x31, and exchanging its foreground and background digits gives 0x13, which is
// 19. This is how the light bar looks on a window of that colour.
constexpr uint8_t swapped_49 = 19;

class menu_test : public kit_test {
 protected:
  // Runs one call and gives back the state it returned.
  menu_state run(int16_t window, const menu_layout& layout, menu_state state, const std::vector<std::string>& items) {
    // The state is a by-value parameter that run_menu updates, so the caller's own copy stays as
    // it was and the new one is returned. The call's direct result, a window number or an error,
    // goes into the member.
    result = kit.run_menu(window, layout, state, int16_t(items.size()), items);
    return state;
  }
  int16_t result = 0;
};

// The main menu bar: window 3 on rows 21 to 25, five items side by side.
class main_menu_bar : public menu_test {
 protected:
  // The window's interior starts at column 2 and the menu's frame takes that column, so item n
  // starts at column 3 + 15 * (n - 1). Tests below use this to find the light bar.
  main_menu_bar() { kit.open_window(1, 21, 80, 25, 137, 49, "", save, 3); }
  const menu_layout layout{0, 0, 15, 1, 5, 49, 34, 3};
  const std::vector<std::string> items{"     Help", "   Directory", "     Send", "   Receive", "     Quit"};
};

TEST_F(main_menu_bar, draws_its_frame_and_items_and_highlights_the_current_one) {
  const menu_state out = run(3, layout, {5, 1, 0}, items);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.current, 5);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(
      text(22, 2, 77), "╔" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 75; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(text(23, 2, 1), "║");
  EXPECT_EQ(text(23, 3, 15), "     Help      ");
  EXPECT_EQ(text(23, 18, 15), "   Directory   ");
  EXPECT_EQ(text(23, 33, 15), "     Send      ");
  EXPECT_EQ(text(23, 48, 15), "   Receive     ");
  EXPECT_EQ(text(23, 63, 15), "     Quit      ");
  EXPECT_EQ(text(23, 78, 1), "║");
  EXPECT_TRUE(attrs_are(23, 3, 60, 49));
  EXPECT_TRUE(attrs_are(23, 63, 15, swapped_49));
}

TEST_F(menu_test, items_fill_the_area_column_by_column_cut_and_padded_to_the_item_width) {
  // Interior of the window: columns 6 to 39, rows 4 to 11. The item area's
  // frame: column 7 to 7 + 3 x 5 + 1 = 23, row 5 to 5 + 2 + 1 = 8.
  ASSERT_EQ(kit.open_window(5, 3, 40, 12, 2, 49, "", save, 1), 1);
  const menu_layout layout{1, 1, 5, 2, 3, 0x1E, 34, 3};
  // Two rows mean that Alpha and Bravo fill the first column, Charlie and D the second, and Echo
  // the third. Charlie is cut to five characters and D is padded, so item 2 is the lower cell of
  // the first column.
  const menu_state out = run(1, layout, {2, 1, 0}, {"Alpha", "Bravo", "Charlie", "D", "Echo"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(text(5, 7, 17), "╔═══════════════╗");
  EXPECT_EQ(text(6, 7, 17), "║AlphaCharlEcho ║");
  EXPECT_EQ(text(7, 7, 17), "║BravoD         ║");
  EXPECT_EQ(text(8, 7, 17), "╚═══════════════╝");
  // The frame takes the attribute from the layout, while the items keep the 49 of the window.
  EXPECT_TRUE(attrs_are(5, 7, 17, 0x1E));
  EXPECT_EQ(attr(6, 7), 0x1E);
  EXPECT_TRUE(attrs_are(6, 8, 15, 49));
  EXPECT_TRUE(attrs_are(7, 8, 5, swapped_49));
  EXPECT_TRUE(attrs_are(7, 13, 10, 49));
  EXPECT_EQ(text(6, 6, 1), " ");  // the interior left of the frame
}

// The window is open but the menu has never been drawn on it, so any drawing at all would show up
// in the comparison.
TEST_F(menu_test, status_0_reads_without_drawing) {
  ASSERT_EQ(kit.open_window(5, 3, 40, 12, 2, 49, "", save, 1), 1);
  const screen_cells before = cells();
  const menu_layout layout{1, 1, 5, 2, 3, 49, 34, 3};
  const menu_state out = run(1, layout, {2, 0, 0}, {"Alpha", "Bravo"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(cells(), before);
}

// The Send flow's file list: 8 rows, 4 columns of 14 visible at a time.
class file_list : public menu_test {
 protected:
  file_list() {
    kit.open_window(11, 7, 71, 18, 2, 49, "", save, 1);
    // One page holds 8 * 4 = 32 names, so the 33rd forces a second page. The zero in front of
    // single digits keeps the names equally long.
    for (int n = 1; n <= 33; ++n) names.push_back("F" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".K1");
  }
  const menu_layout layout{1, 0, 14, 8, 4, 49, 0, 3};
  std::vector<std::string> names;
  // The scroll track on the bottom edge of the item area: row 17, columns 14 to 69.
  std::string track() const { return text(17, 14, 56); }
  // These glyphs take several bytes each in UTF-8, so the string cannot be built from a repeated
  // char.
  static std::string repeated(const char* glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += glyph;
    return s;
  }
};

TEST_F(file_list, pages_to_the_fifth_column_and_moves_the_scroll_track) {
  menu_state state = run(1, layout, {1, 1, 0}, names);
  EXPECT_EQ(text(9, 14, 14), "F01.K1        ");
  EXPECT_EQ(text(16, 56, 14), "F32.K1        ");
  // The track is 4 * 14 = 56 cells long, and with two pages the solid part covers half of it, 28
  // cells, on the side of the page being shown.
  EXPECT_EQ(track(), repeated("█", 28) + repeated("░", 28));
  EXPECT_EQ(attr(17, 14), 49);
  EXPECT_EQ(attr(17, 69), 0);  // the scroll attribute

  // The state still has status 0 from the last call, so the page change itself has to redraw the
  // items and the track.
  state.current = 32;
  press({special_key(scan::down)});
  state = run(1, layout, state, names);
  EXPECT_EQ(state.current, 33);
  // Page 2: item 33 alone in the first column, the rest blank.
  EXPECT_EQ(text(9, 14, 14), "F33.K1        ");
  EXPECT_TRUE(attrs_are(9, 14, 14, swapped_49));
  EXPECT_EQ(text(10, 14, 14), std::string(14, ' '));
  EXPECT_EQ(text(9, 28, 14), std::string(14, ' '));
  EXPECT_EQ(track(), repeated("░", 28) + repeated("█", 28));

  press({special_key(scan::up)});
  state = run(1, layout, state, names);
  EXPECT_EQ(state.current, 32);
  EXPECT_EQ(text(16, 56, 14), "F32.K1        ");
  // Going back from item 33 puts the bar on the last cell of the first page: the eighth row, and
  // the fourth column, which starts at 14 + 3 * 14 = 56.
  EXPECT_TRUE(attrs_are(16, 56, 14, swapped_49));
}

TEST_F(file_list, a_list_that_fits_has_no_scroll_track) {
  // Exactly one full page, the largest list that needs no track. The bottom edge is then a plain
  // piece of the frame.
  names.resize(32);
  run(1, layout, {1, 1, 0}, names);
  EXPECT_EQ(track(), repeated("═", 56));
}

struct move_case {
  int16_t from;
  key_event key;
  int16_t to;
};

// 20 items in columns of 4, two columns a page (8 items): pages start at 1, 9 and 17.
class menu_keys : public menu_test, public ::testing::WithParamInterface<move_case> {};

TEST_P(menu_keys, move_the_light_bar_and_stop_at_the_ends) {
  ASSERT_EQ(kit.open_window(1, 1, 40, 10, 2, 49, "", save, 1), 1);
  std::vector<std::string> items;
  for (int n = 1; n <= 20; ++n) items.push_back("Item " + std::to_string(n));
  const menu_layout layout{0, 0, 10, 4, 2, 49, 34, 1};
  t.m.keys.press(GetParam().key);
  const menu_state out = run(1, layout, {GetParam().from, 1, 0}, items);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.current, GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(
    menu_test, menu_keys,
    ::testing::Values(move_case{5, special_key(scan::up), 4}, move_case{1, special_key(scan::up), 1},
                      move_case{5, special_key(scan::down), 6}, move_case{20, special_key(scan::down), 20},
                      move_case{7, special_key(scan::left), 3}, move_case{3, special_key(scan::left), 1},
                      move_case{2, special_key(scan::right), 6}, move_case{18, special_key(scan::right), 20},
                      move_case{11, special_key(scan::home), 1}, move_case{3, special_key(scan::end), 20},
                      move_case{3, special_key(scan::page_down), 9}, move_case{9, special_key(scan::page_down), 17},
                      move_case{17, special_key(scan::page_down), 17}, move_case{12, special_key(scan::page_up), 1},
                      move_case{20, special_key(scan::page_up), 9}, move_case{5, special_key(scan::page_up), 5},
                      // The separate cursor block works the same.
                      move_case{5, special_key(scan::down, shift_bits::extended), 6}));

struct jump_case {
  int16_t from;
  uint8_t key;
  int16_t to;
};

class first_letter : public menu_test, public ::testing::WithParamInterface<jump_case> {};

// The search starts after the current item and wraps round, so pressing the same letter again
// steps through its matches. Blanks in front of an item do not count, which is how a letter finds
// the indented first item.
TEST_P(first_letter, jumps_to_the_next_item_with_that_first_character) {
  ASSERT_EQ(kit.open_window(1, 1, 40, 10, 2, 49, "", save, 1), 1);
  const std::vector<std::string> items{"  apple", "Banana", "Avocado", "cherry", " 1st", "Apricot"};
  const menu_layout layout{0, 0, 10, 6, 1, 49, 34, 3};
  t.m.keys.press(char_key(GetParam().key));
  const menu_state out = run(1, layout, {GetParam().from, 1, 0}, items);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.current, GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(menu_test, first_letter,
                         ::testing::Values(jump_case{1, 'a', 3},  // after the current one
                                           jump_case{3, 'a', 6},
                                           jump_case{6, 'a', 1},  // wrapping round, blanks skipped
                                           jump_case{2, 'A', 3},  // either case
                                           jump_case{1, 'C', 4}, jump_case{4, 'c', 4},  // the only one: stays
                                           jump_case{2, '1', 5}));

// The state is carried through all five calls, and only the first of them has status 1. The later
// ones must move the light bar without a full redraw.
TEST_F(main_menu_bar, the_first_letters_of_the_main_menu_choose_their_items) {
  menu_state state{5, 1, 0};
  const std::pair<uint8_t, int16_t> steps[] = {{'h', 1}, {'D', 2}, {'s', 3}, {'R', 4}, {'q', 5}};
  for (const auto& [key, item] : steps) {
    t.m.keys.press(char_key(key));
    state = run(3, layout, state, items);
    EXPECT_EQ(state.current, item) << char(key);
    EXPECT_TRUE(attrs_are(23, 3 + 15 * (item - 1), 15, swapped_49));
  }
}

// The first call sets the polling flag alone, so s is reported although Send begins with it. The
// second allows jumps, but no item begins with x. Both leave the current item unchanged.
TEST_F(main_menu_bar, without_the_jump_flag_or_a_match_a_letter_is_another_key) {
  t.m.keys.press(char_key('s'));
  menu_state state = run(3, {0, 0, 15, 1, 5, 49, 34, 1}, {1, 1, 0}, items);
  EXPECT_EQ(state.status, 2);
  EXPECT_EQ(state.key, 's');
  EXPECT_EQ(state.current, 1);

  t.m.keys.press(char_key('x'));
  state = run(3, layout, {1, 0, 0}, items);
  EXPECT_EQ(state.status, 2);
  EXPECT_EQ(state.key, 'x');
  EXPECT_EQ(state.current, 1);
}

TEST_F(main_menu_bar, a_current_item_out_of_range_starts_on_the_nearest_end) {
  const std::pair<int16_t, int16_t> cases[] = {{9, 5}, {6, 5}, {0, 1}, {-3, 1}};
  for (const auto& [asked, shown] : cases) {
    const menu_state out = run(3, layout, {asked, 1, 0}, items);
    EXPECT_EQ(out.current, shown) << asked;
    EXPECT_TRUE(attrs_are(23, 3 + 15 * (shown - 1), 15, swapped_49)) << asked;
  }
}

TEST_F(main_menu_bar, reports_enter_as_a_choice_and_other_keys_with_their_code) {
  struct key_case {
    key_event key;
    int16_t status;
    int16_t code;
  };
  // A key with a character reports that character, as Escape does with 27. A key without one
  // reports its scan code times 256, which keeps the two kinds apart. Enter is told by its status
  // alone and leaves the code at 0.
  const key_case cases[] = {
      {enter_key(), 1, 0},
      {escape_key(), 2, 27},
      {function_key(5), 2, int16_t((scan::f1 + 4) * 256)},
      {special_key(scan::insert), 2, int16_t(scan::insert * 256)},
  };
  for (const key_case& c : cases) {
    t.m.keys.press(c.key);
    const menu_state out = run(3, layout, {2, 0, 0}, items);
    EXPECT_EQ(out.status, c.status) << c.key.scan;
    EXPECT_EQ(out.key, c.code) << c.key.scan;
    EXPECT_EQ(out.current, 2);
  }
}

// One call takes as many keys as it can handle itself: two moves from 1 to 3, then Enter ends it.
// What follows in the queue must not be read, or the next screen would miss it.
TEST_F(main_menu_bar, moves_then_reports_the_key_that_ends_the_call) {
  press({special_key(scan::right), special_key(scan::right), enter_key(), special_key(scan::right)});
  const menu_state out = run(3, layout, {1, 1, 0}, items);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.current, 3);
  EXPECT_TRUE(t.m.keys.has_key());  // the key after Enter waits for the next call
}

TEST_F(main_menu_bar, without_polling_it_waits_for_the_user_and_ignores_other_keys) {
  const menu_layout waiting{0, 0, 15, 1, 5, 49, 34, 2};
  int waits = 0;
  // Without the polling flag, the first three keys are dropped instead of ending the call, and
  // Left moves from 3 to 2. The menu then has to wait again, and the second wait brings Enter.
  t.host.on_user_wait = [&] {
    if (++waits == 1) {
      press({function_key(5), char_key('x'), escape_key(), special_key(scan::left)});
    } else {
      press({enter_key()});
    }
  };
  const menu_state out = run(3, waiting, {3, 1, 0}, items);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.current, 2);
  EXPECT_EQ(waits, 2);
}

TEST_F(main_menu_bar, trapped_keys_never_reach_it_and_their_handlers_wait_for_the_polling_point) {
  int handled = 0;
  t.m.keys.bind_trap(10, [&] { ++handled; });
  t.m.keys.trap_on(10);
  // The trap takes this key, so the polled call reports status 0 and not the 2 that an ordinary
  // function key would give.
  t.m.keys.press(function_key(10));
  menu_state out = run(3, layout, {1, 1, 0}, items);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(handled, 0);

  // Waiting without polling: the pending trap must not keep the wait from
  // reaching the user.
  int waits = 0;
  t.host.on_user_wait = [&] {
    // The first two waits bring nothing, so the menu has to keep asking while the trap is pending.
    // A menu that took the pending trap for input would never get as far as Enter.
    if (++waits == 3) press({enter_key()});
  };
  out = run(3, {0, 0, 15, 1, 5, 49, 34, 2}, {4, 1, 0}, items);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.current, 4);
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(t.m.keys.trap_pending());
  // The handler runs here, at the caller's own polling point, and exactly once.
  t.m.poll();
  EXPECT_EQ(handled, 1);
}

TEST_F(main_menu_bar, a_press_highlights_an_item_and_a_release_over_it_chooses_it) {
  // The ranges are in pixels. The middle of row 23 is 22 * 8 + 4 = 180, just within 178 to 180,
  // and column 40 gives 316. The bar's third item covers columns 33 to 47.
  kit.set_mouse_x_range(20, 608);
  kit.set_mouse_y_range(178, 180);
  click(mouse_action::press, 23, 40);  // Send
  menu_state state = run(3, layout, {5, 1, 0}, items);
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(state.current, 3);
  EXPECT_TRUE(attrs_are(23, 33, 15, swapped_49));
  EXPECT_TRUE(attrs_are(23, 63, 15, 49));

  // The press was taken by the previous call and the release comes in this one, so the kit has to
  // remember the pressed item between calls. Moving within the same item does not cancel it.
  click(mouse_action::move, 23, 41);
  click(mouse_action::release, 23, 41);
  state = run(3, layout, state, items);
  EXPECT_EQ(state.status, 1);
  EXPECT_EQ(state.current, 3);
}

// Column 50 belongs to the fourth item, so the release does not match the press on the third. The
// highlight stays where the press put it.
TEST_F(main_menu_bar, a_release_over_another_item_chooses_nothing) {
  kit.set_mouse_x_range(20, 608);
  kit.set_mouse_y_range(178, 180);
  click(mouse_action::press, 23, 40);
  click(mouse_action::release, 23, 50);
  menu_state state = run(3, layout, {5, 1, 0}, items);
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(state.current, 3);
  // A release without a press on this menu chooses nothing either.
  click(mouse_action::release, 23, 40);
  state = run(3, layout, state, items);
  EXPECT_EQ(state.status, 0);
}

TEST_F(main_menu_bar, clicks_outside_the_mouse_range_are_ignored) {
  kit.set_mouse_x_range(20, 300);  // columns 3 to 38
  kit.set_mouse_y_range(178, 180);
  // The picture is taken after a full draw, and the later call has status 0, so an ignored click
  // must leave every cell as it was.
  const screen_cells before = [&] {
    run(3, layout, {5, 1, 0}, items);
    return cells();
  }();
  click(mouse_action::press, 23, 50);  // Receive, beyond the range
  click(mouse_action::release, 23, 50);
  const menu_state state = run(3, layout, {5, 0, 0}, items);
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(state.current, 5);
  EXPECT_EQ(cells(), before);
}

// Window 3 has a valid number but is not open, while 0 is no window number at all, and the two
// give different errors. A failed call also leaves the queued Enter unread, so it is still there
// for whoever asks next.
TEST_F(menu_test, a_menu_on_a_window_that_is_not_open_draws_nothing) {
  const screen_cells before = cells();
  t.m.keys.press(enter_key());
  menu_state state = run(3, {0, 0, 15, 1, 5, 49, 34, 3}, {1, 1, 0}, {"a", "b"});
  EXPECT_EQ(state.status, -1);
  EXPECT_EQ(result, kit_errors::not_open);
  state = run(0, {0, 0, 15, 1, 5, 49, 34, 3}, {1, 1, 0}, {"a", "b"});
  EXPECT_EQ(state.status, -1);
  EXPECT_EQ(result, kit_errors::bad_window_number);
  EXPECT_EQ(cells(), before);
  EXPECT_TRUE(t.m.keys.has_key());
}

// An empty list and an item width of 0 are both refused with -1 before anything is drawn, even
// though the window itself is open.
TEST_F(menu_test, a_menu_with_nothing_to_lay_out_fails) {
  ASSERT_EQ(kit.open_window(1, 1, 40, 10, 2, 49, "", save, 1), 1);
  const screen_cells before = cells();
  menu_state state = run(1, {0, 0, 10, 4, 2, 49, 34, 3}, {1, 1, 0}, {});
  EXPECT_EQ(state.status, -1);
  state = run(1, {0, 0, 0, 4, 2, 49, 34, 3}, {1, 1, 0}, {"a"});
  EXPECT_EQ(state.status, -1);
  EXPECT_EQ(cells(), before);
}

TEST_F(menu_test, in_monochrome_the_light_bar_still_stands_out) {
  // Set before the window is opened, so that both the window and the menu are drawn under this
  // setting.
  kit.set_mono_attributes(1);
  ASSERT_EQ(kit.open_window(1, 21, 80, 25, 137, 49, "", save, 3), 3);
  run(3, {0, 0, 15, 1, 5, 49, 34, 3}, {2, 1, 0}, {"one", "two", "three"});
  // The attributes are compared with one another, not with fixed numbers. Item 2, at column 18,
  // has to differ from item 1, while items 1 and 3 look the same.
  EXPECT_NE(attr(23, 3), attr(23, 18));
  EXPECT_EQ(attr(23, 3), attr(23, 33));
}

}  // namespace
}  // namespace k1::testing
