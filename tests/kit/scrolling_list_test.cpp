// Scrolling lists of any length: the rows from the view's top, the light
// bar in swapped colours, a thumb on the right frame where the view is,
// moves by key that keep the current item in sight, and items by cell.
#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace k1::testing {
namespace {

// 49 is 0x31; exchanging its two hex digits, background and text colour, gives 0x13, which is 19.
constexpr uint8_t swapped_49 = 19;

class scrolling_list : public kit_test {
 protected:
  // Interior columns 11 to 29, rows 6 to 9: four rows, the first for a head.
  scrolling_list() { kit.open_window(10, 5, 30, 10, 2, 49, "", save, 5); }
  static std::string item(int32_t i) { return "Item " + std::to_string(i); }
  // Returns the window number on success, so a 5 in the tests also shows that the constructor's
  // unchecked open_window worked.
  int16_t draw(const list_view& v) { return kit.draw_list(5, area, v, item); }
  // Leaves one row free at the top of the interior, so the list has rows 7 to 9; 0x22 is the
  // attribute of the track on the frame.
  const list_area area{1, 0x22};
};

TEST_F(scrolling_list, shows_the_items_from_the_top_the_current_one_swapped_the_rest_of_the_rows_blank) {
  ASSERT_EQ(draw({3, 1, 0}), 5);
  EXPECT_EQ(kit.list_rows(5, area), 3);
  EXPECT_EQ(text(6, 11, 19), std::string(19, ' ')) << "the head row is the caller's";
  EXPECT_EQ(text(7, 11, 19), "Item 0             ");
  EXPECT_EQ(text(8, 11, 19), "Item 1             ");
  EXPECT_EQ(text(9, 11, 19), "Item 2             ");
  EXPECT_TRUE(attrs_are(7, 11, 19, 49));
  EXPECT_TRUE(attrs_are(8, 11, 19, swapped_49));
  EXPECT_EQ(text(7, 30, 1), "║") << "no track while everything fits";
  // Row 8 still holds Item 1 from the draw above, so draw_list itself has to blank the rows that
  // have no item.
  EXPECT_EQ(draw({1, 0, 0}), 5);
  EXPECT_EQ(text(8, 11, 19), std::string(19, ' '));
  EXPECT_EQ(draw({0, 0, 0}), 5);
  EXPECT_TRUE(attrs_are(7, 11, 19, 49)) << "an empty list has no light bar";
}

TEST_F(scrolling_list, a_list_of_a_hundred_thousand_items_shows_its_place_with_the_thumb) {
  ASSERT_EQ(draw({100000, 0, 0}), 5);
  EXPECT_EQ(text(7, 30, 1), "█");
  EXPECT_EQ(text(8, 30, 1), "░");
  EXPECT_EQ(attr(8, 30), 0x22);
  ASSERT_EQ(draw({100000, 99999, 99997}), 5);
  EXPECT_EQ(text(7, 11, 10), "Item 99997");
  EXPECT_EQ(text(9, 11, 10), "Item 99999");
  EXPECT_EQ(text(7, 30, 1), "░");
  EXPECT_EQ(text(9, 30, 1), "█") << "the thumb reaches the bottom with the last item";
  // Text longer than the row is cut at the frame.
  ASSERT_EQ(kit.draw_list(5, area, {1, 0, 0}, [](int32_t) { return std::string(40, 'x'); }), 5);
  // A single item needs no track, so the ░ that the previous draw left in column 30 has to turn
  // back into the frame's ║.
  EXPECT_EQ(text(7, 11, 20), std::string(19, 'x') + "║");
}

TEST_F(scrolling_list, keys_move_the_current_item_and_the_top_follows_only_as_far_as_it_must) {
  struct move_case {
    list_view from;
    key_event key;
    list_view to;
  };
  const move_case cases[] = {
      {{10, 0, 0}, special_key(scan::down), {10, 1, 0}},
      {{10, 2, 0}, special_key(scan::down), {10, 3, 1}},
      {{10, 9, 7}, special_key(scan::down), {10, 9, 7}},
      {{10, 3, 1}, special_key(scan::up), {10, 2, 1}},
      {{10, 1, 1}, special_key(scan::up), {10, 0, 0}},
      {{10, 0, 0}, special_key(scan::up), {10, 0, 0}},
      {{10, 1, 0}, special_key(scan::page_down), {10, 4, 3}},
      {{10, 8, 7}, special_key(scan::page_down), {10, 9, 7}},
      {{10, 5, 4}, special_key(scan::page_up), {10, 2, 1}},
      {{10, 5, 4}, special_key(scan::end), {10, 9, 7}},
      {{10, 5, 4}, special_key(scan::home), {10, 0, 0}},
      {{0, 0, 0}, special_key(scan::down), {0, 0, 0}},
      {{100000, 50000, 49999}, special_key(scan::end), {100000, 99999, 99997}},
  };
  for (const move_case& c : cases) {
    list_view v = c.from;
    EXPECT_TRUE(move_in_list(v, 3, c.key));
    EXPECT_EQ(v, c.to) << "from " << c.from.current << " top " << c.from.top << " by scan " << int(c.key.scan) << ": "
                       << v.current << " top " << v.top;
  }
  list_view v{10, 4, 2};
  EXPECT_FALSE(move_in_list(v, 3, char_key('j')));
  EXPECT_FALSE(move_in_list(v, 3, enter_key()));
  EXPECT_EQ(v, (list_view{10, 4, 2}));
}

TEST_F(scrolling_list, a_cell_names_the_item_drawn_there_and_nothing_outside_the_rows) {
  const list_view v{5, 0, 2};
  // Row 7 shows the top item, 2, so row 9 gives 2 + (9 - 7) = 4, the last of the 5 items.
  EXPECT_EQ(kit.list_item_at(5, area, v, 7, 11), 2);
  EXPECT_EQ(kit.list_item_at(5, area, v, 9, 29), 4);
  EXPECT_EQ(kit.list_item_at(5, area, v, 6, 15), -1) << "the head row";
  EXPECT_EQ(kit.list_item_at(5, area, v, 7, 30), -1) << "the frame";
  EXPECT_EQ(kit.list_item_at(5, area, {3, 0, 1}, 9, 15), -1) << "below the last item";
  EXPECT_EQ(kit.list_item_at(6, area, v, 7, 11), -1) << "a window that is not open";
}

TEST_F(scrolling_list, a_window_that_is_not_open_draws_nothing) {
  fill_screen_with_pattern();
  const screen_cells before = cells();
  EXPECT_EQ(kit.draw_list(7, area, {3, 0, 0}, item), kit_errors::not_open);
  // The row count of a closed window is 0, not the error code that draw_list returns.
  EXPECT_EQ(kit.list_rows(7, area), 0);
  EXPECT_EQ(cells(), before);
}

}  // namespace
}  // namespace k1::testing
