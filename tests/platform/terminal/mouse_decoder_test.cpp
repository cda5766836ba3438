#include "platform/terminal/mouse_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/reader_text.h"

namespace k1 {
namespace {

using testing::key_code;
using testing::paused;
using testing::read_through;

// The pointer starts at 0, 0 with a range that takes in the whole screen, until a test narrows it.
mouse_state a_mouse() {
  mouse_state m;
  m.present = true;
  return m;
}

TEST(mouse_reports, a_click_on_a_cell_is_a_press_and_release_at_its_mouse_units) {
  mouse_state m = a_mouse();
  // The braces give column, row, pressed and released. A cell is 8 units each way and cells count
  // from 1, so column 11 is (11 - 1) * 8 = 80 and row 6 is 40. The move comes first, so the press
  // lands where the pointer already is.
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
  EXPECT_EQ(apply_mouse_report({80, 25, false, false}, m), (std::vector<mouse_event>{{mouse_action::move, 632, 192}}));
  EXPECT_TRUE(apply_mouse_report({80, 25, false, false}, m).empty());
  const auto press = apply_mouse_report({80, 25, true, false}, m);
  EXPECT_EQ(press, (std::vector<mouse_event>{{mouse_action::press, 632, 192}}));
}

TEST(mouse_reports, the_pointer_stays_inside_the_confinement_and_clicks_outside_it_are_ignored) {
  mouse_state m = a_mouse();
  m.x_low = 80;
  m.x_high = 159;  // columns 11 to 20
  m.y_low = 160;
  m.y_high = 199;  // rows 21 to 25
  m.x = 80;
  m.y = 160;
  struct confined_case {
    mouse_report report;
    int x, y;
    bool clicked;
  };
  const confined_case cases[] = {
      {{15, 22, true, true}, 112, 168, true},    // inside
      {{1, 22, true, true}, 80, 168, false},     // left of the range: pointer at its edge, no click
      {{40, 1, true, false}, 159, 160, false},   // right and above
      {{20, 25, true, false}, 152, 192, true},   // the last cell of the range
      {{21, 25, false, true}, 159, 192, false},  // one column past it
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
// Both ends are inclusive. y 178 to 180 lies within row 23 (176 to 183), and x 20 falls inside
// column 3 (16 to 23).
constexpr range main_menu_bar{20, 608, 178, 180};
// One unit high: y 44 is inside row 6 (40 to 47), while that row's first unit is outside the
// range.
constexpr range exit_buttons{464, 578, 44, 44};
// Rows 9 to 16: y 68 is inside row 9 (64 to 71), and 120 is the first unit of row 16.
constexpr range send_list{104, 544, 68, 120};
constexpr range single_targets{40, 598, 178, 180};

struct cell_click_case {
  const char* what;
  range confined;
  int column, row;
  bool hit;
  int x, y;  // where the press and the release land when the cell is hit
};

// Testing just a cell's first unit would lose clicks on cells the range partly covers. Column 3 of
// the main menu begins at 16, outside the range, but its unit 20 is inside, so the click lands
// there. A first unit that is in range is used as it is: column 40 gives 312.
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
    // Moves are left out, as whether one comes depends on where the pointer was before.
    for (const mouse_event& e : events)
      if (e.action != mouse_action::move) clicks.push_back(e);
    if (!c.hit) {
      EXPECT_TRUE(clicks.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(clicks.size(), 2u) << c.what;
    // Goes on to the next case instead of ending the test, and keeps the indexing below within
    // bounds.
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
  for (const mouse_report& r :
       {mouse_report{0, 5, true, true}, mouse_report{81, 5, true, true}, mouse_report{5, 0, true, true},
        mouse_report{5, 26, true, true}, mouse_report{-9, -3, true, true}}) {
    for (const mouse_event& e : apply_mouse_report(r, m)) {
      EXPECT_EQ(e.action, mouse_action::move) << r.column << "," << r.row;
      EXPECT_GE(e.x, 0);
      EXPECT_LE(e.x, 639);
      EXPECT_GE(e.y, 0);
      EXPECT_LE(e.y, 199);
    }
  }
}

struct read_case {
  const char* what;
  std::u32string inputs;
  std::string expected;
};

// last is one past the end. Each case gets a reader of its own, so input held at the end of one
// cannot reach the next.
void check_reads(const read_case* first, const read_case* last) {
  for (const read_case* c = first; c != last; ++c) {
    mouse_report_reader reader;
    EXPECT_EQ(read_through(reader, c->inputs), c->expected) << c->what;
  }
}

TEST(mouse_report_reader, reads_both_forms_as_the_left_buttons_presses_releases_and_moves) {
  const read_case cases[] = {
      {"SGR press and release", U"\033[<0;3;23M\033[<0;3;23m", "mouse 3,23 down mouse 3,23 up"},
      {"SGR with Shift, Meta and Ctrl held", U"\033[<28;40;2M\033[<4;40;2m", "mouse 40,2 down mouse 40,2 up"},
      {"SGR move with no button", U"\033[<35;80;25M", "mouse 80,25"},
      {"SGR drag with the left button", U"\033[<32;7;7M", "mouse 7,7"},
      {"SGR middle and right buttons", U"\033[<1;5;5M\033[<1;5;5m\033[<2;6;6M\033[<2;6;6m",
       "mouse 5,5 mouse 5,5 mouse 6,6 mouse 6,6"},
      {"SGR wheel", U"\033[<64;9;9M\033[<65;9;9M", "mouse 9,9 mouse 9,9"},
      {"SGR leading zeros", U"\033[<00;003;0023M", "mouse 3,23 down"},
      {"SGR far out in a large terminal", U"\033[<0;300;120M", "mouse 300,120 down"},
      {"X10 press and release", U"\033[M 07\033[M#07", "mouse 16,23 down mouse 16,23 up"},
      {"X10 move with no button", U"\033[MCH7", "mouse 40,23"},
      {"X10 drag with the left button", U"\033[M@H7", "mouse 40,23"},
      {"X10 release with no press", U"\033[M#H7", "mouse 40,23"},
      {"X10 right press then release", U"\033[M\"H7\033[M#H7", "mouse 40,23 mouse 40,23"},
      {"X10 Ctrl-click", U"\033[M0H7\033[M3H7", "mouse 40,23 down mouse 40,23 up"},
      {"X10 wheel", U"\033[M`H7", "mouse 40,23"},
      {"X10 column 95 as DEL", U"\033[M \x7F!", "mouse 95,1 down"},
      // The UTF-8 form: values from 96 on are characters of their own.
      {"X10 UTF-8 form, column 100", U"\033[M \u0084!", "mouse 100,1 down"},
      {"X10 UTF-8 form, column 2000 row 1000", U"\033[M \u07F0\u0408", "mouse 2000,1000 down"},
      {"keys around reports stay in order", U"a\033[<0;3;23Mb\033[M 07c" + std::u32string(1, paused),
       "a mouse 3,23 down b mouse 16,23 down c"},
      {"a report right after an Escape", U"\033\033[<0;3;23M", "ESC mouse 3,23 down"},
      {"reports need no pause between them", U"\033[<35;1;1M\033[<35;2;1M\033[<35;3;1M",
       "mouse 1,1 mouse 2,1 mouse 3,1"},
  };
  check_reads(std::begin(cases), std::end(cases));
}

// Pieces of a broken report must not come out as typed keys. An Enter, an Escape or a curses code
// that cuts a report short is no part of it and is still read on its own. A letter among the
// digits does not end an SGR report: in 0;3x3;23M all of it goes, up to the M.
TEST(mouse_report_reader, drops_a_report_cut_short_or_with_bad_numbers_whole) {
  const std::u32string p(1, paused);
  // Complete reports are refused for their values too. In X10 a space is 32 - 32 = 0, and there is
  // no column or row 0. U+0200 is 512, which gives button 480, beyond what a report can name.
  const read_case cases[] = {
      {"X10 introducer alone", U"\033[M" + p, ""},
      {"X10 with its button only", U"\033[M " + p, ""},
      {"X10 without its row", U"\033[M H" + p, ""},
      {"X10 cut short by Enter", U"\033[M H\r", "U+D"},
      {"X10 cut short by Escape and a key", U"\033[M \033q" + p, "ESC q"},
      {"X10 cut short by a key code", U"\033[M " + key_code(KEY_UP), "fn:" + std::to_string(KEY_UP)},
      {"X10 cut short by the next report", U"\033[M \033[M 07", "mouse 16,23 down"},
      {"X10 column 0", U"\033[M  7", ""},
      {"X10 row 0", U"\033[M 0 ", ""},
      {"X10 UTF-8 button beyond any", U"\033[M\u0200H7", ""},
      {"SGR introducer alone", U"\033[<" + p, ""},
      {"SGR without its row", U"\033[<0;3;" + p, ""},
      {"SGR without its final byte", U"\033[<0;3;23" + p, ""},
      {"SGR cut short by Enter", U"\033[<0;3\r", "U+D"},
      {"SGR cut short by a key code", U"\033[<0;3" + key_code(KEY_DC), "fn:" + std::to_string(KEY_DC)},
      {"SGR cut short by the next report", U"\033[<0;3\033[<0;3;23M", "mouse 3,23 down"},
      {"SGR cut short by a character beyond ASCII", U"\033[<0;3\u00E9", "U+E9"},
      {"SGR empty field", U"\033[<0;;23M", ""},
      {"SGR empty button", U"\033[<;3;23M", ""},
      {"SGR empty row", U"\033[<0;3;M", ""},
      {"SGR two fields", U"\033[<0;3M", ""},
      {"SGR four fields", U"\033[<0;3;23;1M", ""},
      {"SGR a number too long", U"\033[<0;3;999999M", ""},
      {"SGR a number far too long", U"\033[<0;3;99999999999999999999999M", ""},
      {"SGR column 0", U"\033[<0;0;23M", ""},
      {"SGR row 0", U"\033[<0;3;0m", ""},
      {"SGR a negative column", U"\033[<0;-3;23M", ""},
      {"SGR a letter in a number", U"\033[<0;3x3;23M", ""},
      {"SGR a button beyond any", U"\033[<256;3;23M", ""},
      {"SGR another final byte", U"\033[<0;3;23X\033[<0;3;23~", ""},
      {"a bad report and then a key", U"\033[<0;;23Mq", "q"},
  };
  check_reads(std::begin(cases), std::end(cases));
}

TEST(mouse_report_reader, holds_only_what_a_pause_will_settle) {
  mouse_report_reader reader;
  std::vector<read_item> out;
  EXPECT_FALSE(reader.holding());
  reader.take({0x1B, false}, out);
  EXPECT_TRUE(reader.holding());
  EXPECT_FALSE(reader.inside_report());  // curses has waited for a lone Escape already
  // Escape and [ could still be Alt-[ typed by hand, so this is not yet a report; the < below
  // settles it.
  reader.take({'[', false}, out);
  EXPECT_FALSE(reader.inside_report());
  reader.take({'<', false}, out);
  EXPECT_TRUE(reader.inside_report());  // the host waits for the rest
  reader.take({'0', false}, out);
  EXPECT_TRUE(reader.inside_report());
  EXPECT_TRUE(out.empty());
  reader.input_paused(out);
  // A pause inside a report drops it, whereas a held Escape or Alt-[ would have come out as keys.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(reader.holding());
  // The pause left nothing behind to spoil the next report.
  EXPECT_EQ(read_through(reader, U";5;6M\033[<0;5;6M"), "; 5 ; 6 M mouse 5,6 down");
}

// An X10 release does not say which button went up, so the reader has to remember whether the left
// one is down. With a right press in between, the release still counts for the left. After a
// middle press alone (! is 33, so button 1) it is a bare position.
TEST(mouse_report_reader, an_x10_release_counts_for_the_left_button_only_after_it_went_down) {
  mouse_report_reader reader;
  EXPECT_EQ(read_through(reader, U"\033[M 00\033[M#00"), "mouse 16,16 down mouse 16,16 up");
  EXPECT_EQ(read_through(reader, U"\033[M#00"), "mouse 16,16");  // up already
  EXPECT_EQ(read_through(reader, U"\033[M 00\033[M\"00\033[M#00"), "mouse 16,16 down mouse 16,16 mouse 16,16 up");
  EXPECT_EQ(read_through(reader, U"\033[M!00\033[M#00"), "mouse 16,16 mouse 16,16");
}

struct placement_case {
  const char* what;
  terminal_mouse report;
  // Columns and rows of the terminal, then the columns left of the screen and the rows above it:
  // 100 by 30 gives (100 - 80) / 2 = 10 and (30 - 25) / 2 = 2.
  terminal_area area;
  std::optional<mouse_report> expected;
};

// The offsets are subtracted, so column 11 becomes 11 - 10 = 1 and column 5 becomes -5. The button
// flags go through unchanged.
TEST(mouse_report_placement, a_terminal_cell_becomes_a_screen_cell_or_nothing_outside_the_terminal) {
  const placement_case cases[] = {
      {"80 x 25, the top left", {1, 1, true, false}, {80, 25, 0, 0}, mouse_report{1, 1, true, false}},
      {"80 x 25, the bottom right", {80, 25, false, true}, {80, 25, 0, 0}, mouse_report{80, 25, false, true}},
      {"80 x 25, column 81", {81, 25, true, true}, {80, 25, 0, 0}, std::nullopt},
      {"80 x 25, row 26", {1, 26, true, true}, {80, 25, 0, 0}, std::nullopt},
      {"column 0", {0, 5, true, true}, {80, 25, 0, 0}, std::nullopt},
      {"row 0", {5, 0, true, true}, {80, 25, 0, 0}, std::nullopt},
      {"centred in 100 x 30", {11, 3, true, false}, {100, 30, 10, 2}, mouse_report{1, 1, true, false}},
      // Left of the centred screen: still a report, which apply_mouse_report
      // takes as a move to the screen's edge and no click.
      {"left of the centred screen", {5, 3, true, true}, {100, 30, 10, 2}, mouse_report{-5, 1, true, true}},
      {"the far corner of 100 x 30", {100, 30, false, false}, {100, 30, 10, 2}, mouse_report{90, 28, false, false}},
  };
  for (const placement_case& c : cases) EXPECT_EQ(on_screen(c.report, c.area), c.expected) << c.what;
}

}  // namespace
}  // namespace k1
