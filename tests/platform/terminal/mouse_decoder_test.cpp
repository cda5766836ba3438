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
