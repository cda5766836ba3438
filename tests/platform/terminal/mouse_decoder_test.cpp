#include "platform/terminal/mouse_decoder.h"

#include <gtest/gtest.h>

namespace k1 {
namespace {

mouse_state a_mouse() {
  mouse_state m;
  m.present = true;
  return m;
}

TEST(mouse_reports, a_click_on_a_cell_is_a_press_and_release_at_its_mouse_units) {
  mouse_state m = a_mouse();
  const auto events = apply_mouse_report({11, 6, true, true}, m);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (mouse_event{mouse_action::move, 80, 40}));
  EXPECT_EQ(events[1], (mouse_event{mouse_action::press, 80, 40}));
  EXPECT_EQ(events[2], (mouse_event{mouse_action::release, 80, 40}));
  EXPECT_EQ(events[1].column(), 11);
  EXPECT_EQ(events[1].row(), 6);
  EXPECT_EQ(m.x, 80);
  EXPECT_EQ(m.y, 40);
}

TEST(mouse_reports, a_move_is_reported_only_when_the_pointer_moves) {
  mouse_state m = a_mouse();
  EXPECT_TRUE(apply_mouse_report({1, 1, false, false}, m).empty());  // already at 0, 0
  EXPECT_EQ(apply_mouse_report({80, 25, false, false}, m),
            (std::vector<mouse_event>{{mouse_action::move, 632, 192}}));
  EXPECT_TRUE(apply_mouse_report({80, 25, false, false}, m).empty());
  const auto press = apply_mouse_report({80, 25, true, false}, m);
  EXPECT_EQ(press, (std::vector<mouse_event>{{mouse_action::press, 632, 192}}));
}

TEST(mouse_reports, the_pointer_stays_inside_the_confinement_and_clicks_outside_it_are_ignored) {
  mouse_state m = a_mouse();
  m.x_low = 80;
  m.x_high = 159;   // columns 11 to 20
  m.y_low = 160;
  m.y_high = 199;   // rows 21 to 25
  m.x = 80;
  m.y = 160;
  struct confined_case {
    mouse_report report;
    int x, y;
    bool clicked;
  };
  const confined_case cases[] = {
      {{15, 22, true, true}, 112, 168, true},   // inside
      {{1, 22, true, true}, 80, 168, false},    // left of the range: pointer at its edge, no click
      {{40, 1, true, false}, 159, 160, false},  // right and above
      {{20, 25, true, false}, 152, 192, true},  // the last cell of the range
      {{21, 25, false, true}, 159, 192, false}, // one column past it
  };
  for (const confined_case& c : cases) {
    const auto events = apply_mouse_report(c.report, m);
    EXPECT_EQ(m.x, c.x) << c.report.column << "," << c.report.row;
    EXPECT_EQ(m.y, c.y) << c.report.column << "," << c.report.row;
    bool clicked = false;
    for (const mouse_event& e : events) clicked |= e.action != mouse_action::move;
    EXPECT_EQ(clicked, c.clicked) << c.report.column << "," << c.report.row;
  }
}

// The ranges the screens set, whose bounds need not fall on cell edges.
struct range {
  int x_low, x_high, y_low, y_high;
};
constexpr range main_menu_bar{20, 608, 178, 180};
constexpr range exit_buttons{464, 578, 44, 44};
constexpr range send_list{104, 544, 68, 120};
constexpr range single_targets{40, 598, 178, 180};

struct cell_click_case {
  const char* what;
  range confined;
  int column, row;
  bool hit;
  int x, y;  // where the press and the release land when the cell is hit
};

TEST(mouse_reports, a_cell_is_hit_when_any_of_its_units_is_in_range_and_lands_on_the_nearest) {
  const cell_click_case cases[] = {
      {"main menu, column 3: units 16-23 reach x 20", main_menu_bar, 3, 23, true, 20, 178},
      {"main menu, column 2: units 8-15 stop short of x 20", main_menu_bar, 2, 23, false, 0, 0},
      {"main menu, Send", main_menu_bar, 40, 23, true, 312, 178},
      {"main menu, column 77 begins at x 608", main_menu_bar, 77, 23, true, 608, 178},
      {"main menu, column 78 begins past x 608", main_menu_bar, 78, 23, false, 0, 0},
      {"main menu, row 22 ends above y 178", main_menu_bar, 40, 22, false, 0, 0},
      {"main menu, row 24 begins below y 180", main_menu_bar, 40, 24, false, 0, 0},
      {"exit dialog, first column of Exit", exit_buttons, 59, 6, true, 464, 44},
      {"exit dialog, Cancel", exit_buttons, 70, 6, true, 552, 44},
      {"exit dialog, column 73 reaches x 578", exit_buttons, 73, 6, true, 576, 44},
      {"exit dialog, column 74", exit_buttons, 74, 6, false, 0, 0},
      {"exit dialog, row 5", exit_buttons, 70, 5, false, 0, 0},
      {"exit dialog, row 7", exit_buttons, 70, 7, false, 0, 0},
      {"Send list, first name: row 9 reaches y 68", send_list, 14, 9, true, 104, 68},
      {"Send list, row 8", send_list, 14, 8, false, 0, 0},
      {"Send list, row 16 begins at y 120", send_list, 20, 16, true, 152, 120},
      {"Send list, row 17", send_list, 20, 17, false, 0, 0},
      {"Send list, column 13", send_list, 13, 9, false, 0, 0},
      {"Send list, column 69 begins at x 544", send_list, 69, 12, true, 544, 88},
      {"target menu, column 5", single_targets, 5, 23, false, 0, 0},
      {"target menu, column 6 begins at x 40", single_targets, 6, 23, true, 40, 178},
      {"target menu, column 75 reaches x 598", single_targets, 75, 23, true, 592, 178},
      {"target menu, column 76", single_targets, 76, 23, false, 0, 0},
  };
  for (const cell_click_case& c : cases) {
    mouse_state m = a_mouse();
    m.x_low = c.confined.x_low;
    m.x_high = c.confined.x_high;
    m.y_low = c.confined.y_low;
    m.y_high = c.confined.y_high;
    const auto events = apply_mouse_report({c.column, c.row, true, true}, m);
    std::vector<mouse_event> clicks;
    for (const mouse_event& e : events)
      if (e.action != mouse_action::move) clicks.push_back(e);
    if (!c.hit) {
      EXPECT_TRUE(clicks.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(clicks.size(), 2u) << c.what;
    if (clicks.size() != 2) continue;
    EXPECT_EQ(clicks[0], (mouse_event{mouse_action::press, c.x, c.y})) << c.what;
    EXPECT_EQ(clicks[1], (mouse_event{mouse_action::release, c.x, c.y})) << c.what;
    // Still the clicked cell, and inside the range the kit checks again.
    EXPECT_EQ(clicks[0].column(), c.column) << c.what;
    EXPECT_EQ(clicks[0].row(), c.row) << c.what;
    EXPECT_TRUE(m.in_range(clicks[0].x, clicks[0].y)) << c.what;
    EXPECT_EQ(m.x, c.x) << c.what;
    EXPECT_EQ(m.y, c.y) << c.what;
  }
}

TEST(mouse_reports, outside_the_centred_screen_nothing_is_clicked) {
  mouse_state m = a_mouse();
  for (const mouse_report& r : {mouse_report{0, 5, true, true}, mouse_report{81, 5, true, true},
                                mouse_report{5, 0, true, true}, mouse_report{5, 26, true, true},
                                mouse_report{-9, -3, true, true}}) {
    for (const mouse_event& e : apply_mouse_report(r, m)) {
      EXPECT_EQ(e.action, mouse_action::move) << r.column << "," << r.row;
      EXPECT_GE(e.x, 0);
      EXPECT_LE(e.x, 639);
      EXPECT_GE(e.y, 0);
      EXPECT_LE(e.y, 199);
    }
  }
}

}  // namespace
}  // namespace k1
