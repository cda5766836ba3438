#include <gtest/gtest.h>

#include <set>

#include "kit/attributes.h"
#include "kit_fixture.h"

namespace k1::testing {
namespace {

using window_test = kit_test;

TEST_F(window_test, opening_an_open_window_draws_nothing_and_keeps_the_first) {
  ASSERT_EQ(kit.open_window(10, 5, 30, 9, 1, 49, "", save, 1), 1);
  kit.print_in_window(1, "first");
  const screen_cells before = cells();
  // Large enough for the 59 x 19 rectangle, so the refusal comes from the number being in use and
  // not from the save area.
  std::vector<int16_t> other(2100, 0);

  EXPECT_EQ(kit.open_window(2, 2, 60, 20, 2, 78, "Other", other, 1), kit_errors::already_open);
  EXPECT_EQ(cells(), before);

  // The print position and the rectangle are still the first window's.
  kit.print_in_window(1, "+");
  EXPECT_EQ(text(6, 11, 6), "first+");
  // Restores from the first window's save array, which the refused call must not have replaced
  // with other.
  kit.close_window(1);
  EXPECT_EQ(text(6, 11, 6), "      ");
}

TEST_F(window_test, closing_a_window_that_is_not_open_changes_nothing) {
  fill_screen_with_pattern();
  const screen_cells before = cells();
  EXPECT_EQ(kit.close_window(2), kit_errors::not_open);
  ASSERT_EQ(kit.open_window(4, 15, 33, 17, 130, 78, "", save, 2), 2);
  EXPECT_EQ(kit.close_window(2), 2);
  EXPECT_EQ(kit.close_window(2), kit_errors::not_open);
  EXPECT_EQ(cells(), before);
}

TEST_F(window_test, window_numbers_outside_the_table_are_refused) {
  const screen_cells before = cells();
  // Valid numbers run from 1 to max_windows. A number outside that range gets its own code,
  // distinct from not_open, in all three calls.
  for (const int16_t number : {int16_t(0), int16_t(-1), int16_t(max_windows + 1)}) {
    EXPECT_EQ(kit.open_window(1, 1, 10, 5, 1, 49, "", save, number), kit_errors::bad_window_number);
    EXPECT_EQ(kit.close_window(number), kit_errors::bad_window_number);
    EXPECT_EQ(kit.print_in_window(number, "x"), kit_errors::bad_window_number);
  }
  EXPECT_EQ(kit.open_window(1, 1, 10, 5, 1, 49, "", save, max_windows), max_windows);
  kit.close_window(max_windows);
  EXPECT_EQ(cells(), before);
}

TEST_F(window_test, close_puts_back_every_cell_under_the_window_and_its_shadow) {
  fill_screen_with_pattern();
  const screen_cells before = cells();
  // A double frame, the same with a shadow, a half-block frame that grows and has a shadow, and no
  // frame. One save array serves all rounds because each window is closed before the next opens.
  for (const int16_t style : {int16_t(2), int16_t(16 + 2), int16_t(128 + 16 + 9), int16_t(0)}) {
    SCOPED_TRACE(style);
    ASSERT_EQ(kit.open_window(20, 3, 50, 12, style, 49, "Title", save, 1), 1);
    kit.print_in_window(1, "some text that wraps around the interior of the window more than once");
    // Without this, the comparison after closing would also pass if nothing had been drawn.
    ASSERT_NE(cells(), before);
    kit.close_window(1);
    EXPECT_EQ(cells(), before);
  }
}

TEST_F(window_test, the_save_area_receives_character_and_attribute_row_by_row) {
  t.m.screen.put(5, 10, 'A', 0x4E);
  t.m.screen.put(5, 11, 'B', 0x9F);  // attribute with the blink bit: the element is negative
  t.m.screen.put(6, 10, 'C', 0x07);
  ASSERT_EQ(kit.open_window(10, 5, 19, 9, 1, 49, "", save, 1), 1);
  // The character is the low byte and the attribute the high one: 0x41 and 0x4E give 0x4E41.
  EXPECT_EQ(save[0], int16_t('A' | 0x4E << 8));
  // 0x9F42 is above 32767 and so negative as an int16_t; both sides are compared as unsigned.
  EXPECT_EQ(uint16_t(save[1]), uint16_t('B' | 0x9F << 8));
  EXPECT_EQ(save[10], int16_t('C' | 0x07 << 8));  // next row: 10 cells on
}

TEST_F(window_test, a_save_area_too_small_is_refused) {
  const screen_cells before = cells();
  // 10 x 5 cells; with a shadow 11 x 6.
  std::vector<int16_t> plain(49), exact(50), shadowed(65), shadow_exact(66);
  EXPECT_EQ(kit.open_window(1, 1, 10, 5, 1, 49, "", plain, 1), kit_errors::bad_rectangle);
  EXPECT_EQ(kit.open_window(1, 1, 10, 5, 17, 49, "", shadowed, 2), kit_errors::bad_rectangle);
  EXPECT_EQ(cells(), before);
  EXPECT_FALSE(kit.is_open(1));
  EXPECT_EQ(kit.open_window(1, 1, 10, 5, 1, 49, "", exact, 1), 1);
  EXPECT_EQ(kit.open_window(30, 1, 39, 5, 17, 49, "", shadow_exact, 2), 2);
}

TEST_F(window_test, bad_rectangles_and_long_titles_are_refused) {
  struct bad_case {
    int16_t left, top, right, bottom;
    const char* title;
    int16_t code;
  };
  const bad_case cases[] = {
      {11, 5, 10, 9, "", kit_errors::bad_rectangle},         // left > right
      {10, 9, 20, 8, "", kit_errors::bad_rectangle},         // top > bottom
      {0, 5, 20, 9, "", kit_errors::bad_rectangle},          // left of the screen
      {70, 5, 81, 9, "", kit_errors::bad_rectangle},         // right of it
      {10, 0, 20, 9, "", kit_errors::bad_rectangle},         // above it
      {10, 20, 20, 26, "", kit_errors::bad_rectangle},       // below it
      {10, 5, 20, 9, "Sixchr", kit_errors::title_too_long},  // 11 wide: 6 would cover a corner
  };
  const screen_cells before = cells();
  for (const bad_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << "-" << c.right << "," << c.bottom);
    EXPECT_EQ(kit.open_window(c.left, c.top, c.right, c.bottom, 1, 49, c.title, save, 1), c.code);
    EXPECT_FALSE(kit.is_open(1));
  }
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(kit.open_window(10, 5, 20, 9, 1, 49, "Fivec", save, 1), 1);
  EXPECT_EQ(text(5, 10, 11), "┌┤ Fivec ├┐");
  EXPECT_EQ(kit.open_window(1, 1, 80, 25, 1, 49, "", save, 2), 2);
}

TEST_F(window_test, drop_window_frees_the_number_and_leaves_the_cells) {
  fill_screen_with_pattern();
  const screen_cells under = cells();
  ASSERT_EQ(kit.open_window(10, 5, 20, 9, 2, 49, "", save, 1), 1);
  kit.print_in_window(1, "kept");
  const screen_cells with_window = cells();

  // Frees the number without writing save back, so the window's picture becomes ordinary screen
  // contents for whatever opens next.
  EXPECT_EQ(kit.drop_window(1), 1);
  EXPECT_EQ(cells(), with_window);
  EXPECT_FALSE(kit.is_open(1));
  EXPECT_EQ(kit.close_window(1), kit_errors::not_open);
  EXPECT_EQ(kit.drop_window(1), kit_errors::not_open);

  // Open again: what it saves and restores is the dropped window's look.
  ASSERT_EQ(kit.open_window(10, 5, 20, 9, 1, 78, "", save, 1), 1);
  kit.close_window(1);
  EXPECT_EQ(cells(), with_window);
  EXPECT_NE(cells(), under);
}

// The expected rows of one frame kind from corner to corner; middle serves for both interior rows.
struct frame_case {
  int16_t kind;
  const char* top;
  const char* middle;
  const char* bottom;
};

class frame_kinds : public kit_test, public ::testing::WithParamInterface<frame_case> {};

// An 11-column window from column 10 to 20, rows 5 to 8, with the title
// "Ab": (11 - 4 - 2) / 2 = 2, so the left mark stands in column 12.
TEST_P(frame_kinds, draw_corners_edges_sides_and_title_marks) {
  const frame_case& c = GetParam();
  ASSERT_EQ(kit.open_window(10, 5, 20, 8, c.kind, 49, "Ab", save, 1), 1);
  EXPECT_EQ(text(5, 10, 11), c.top);
  EXPECT_EQ(text(6, 10, 11), c.middle);
  EXPECT_EQ(text(7, 10, 11), c.middle);
  EXPECT_EQ(text(8, 10, 11), c.bottom);
  for (int r = 5; r <= 8; ++r) EXPECT_TRUE(attrs_are(r, 10, 11, 49)) << "row " << r;
  EXPECT_EQ(text(5, 9, 1), " ");
  EXPECT_EQ(text(9, 10, 11), "           ");
}

INSTANTIATE_TEST_SUITE_P(window_test, frame_kinds,
                         ::testing::Values(frame_case{0, "           ", "           ", "           "},
                                           frame_case{1, "┌─┤ Ab ├──┐", "│         │", "└─────────┘"},
                                           frame_case{2, "╔═╡ Ab ╞══╗", "║         ║", "╚═════════╝"},
                                           frame_case{3, "░░░ Ab ░░░░", "░         ░", "░░░░░░░░░░░"},
                                           frame_case{4, "▒▒▒ Ab ▒▒▒▒", "▒         ▒", "▒▒▒▒▒▒▒▒▒▒▒"},
                                           frame_case{5, "▓▓▓ Ab ▓▓▓▓", "▓         ▓", "▓▓▓▓▓▓▓▓▓▓▓"},
                                           frame_case{6, "███ Ab ████", "█         █", "███████████"},
                                           frame_case{7, "■═╡ Ab ╞══■", "║         ║", "■═════════■"},
                                           frame_case{8, "╒═╡ Ab ╞══╕", "│         │", "╘═════════╛"},
                                           frame_case{9, "▄▄█ Ab █▄▄▄", "█         █", "▀▀▀▀▀▀▀▀▀▀▀"}));

TEST_F(window_test, the_interior_starts_inside_the_frame_and_fills_the_rectangle_without_one) {
  ASSERT_EQ(kit.open_window(10, 5, 20, 8, 2, 49, "", save, 1), 1);
  kit.print_in_window(1, "x");
  EXPECT_EQ(text(6, 11, 1), "x");
  // Both windows fill save from its first element, so this opening overwrites what the first one
  // stored. Neither is closed here, so nothing is restored from it.
  ASSERT_EQ(kit.open_window(30, 5, 40, 8, 0, 49, "", save, 2), 2);
  kit.print_in_window(2, "y");
  EXPECT_EQ(text(5, 30, 1), "y");
}

TEST_F(window_test, a_shadow_darkens_the_cells_right_and_below_and_keeps_their_characters) {
  fill_screen_with_pattern();
  const screen_cells under = cells();
  ASSERT_EQ(kit.open_window(10, 5, 20, 8, 16 + 1, 49, "", save, 1), 1);
  // Cells are stored row by row from 0, while rows and columns count from 1: row 9, column 11 is
  // element 8 * 80 + 10 = 650.
  const auto under_at = [&](int r, int c) { return under[size_t((r - 1) * 80 + c - 1)]; };
  // The shadow is the rectangle moved one cell right and down: row 9 from column 11 to 21, then
  // column 21 from row 6 to 8.
  for (int c = 11; c <= 21; ++c) {
    EXPECT_EQ(t.m.screen.at(9, c).ch, under_at(9, c).ch) << c;
    EXPECT_EQ(attr(9, c), shadow_attribute) << c;
  }
  for (int r = 6; r <= 8; ++r) {
    EXPECT_EQ(t.m.screen.at(r, 21).ch, under_at(r, 21).ch) << r;
    EXPECT_EQ(attr(r, 21), shadow_attribute) << r;
  }
  // The corners the shadow does not reach stay as they were.
  EXPECT_EQ(t.m.screen.at(9, 10), under_at(9, 10));
  EXPECT_EQ(t.m.screen.at(5, 21), under_at(5, 21));
}

// A host that records what each animation frame showed.
class animation_host : public headless_host {
 public:
  using headless_host::headless_host;
  // Records the pause instead of waiting, together with the number of frames presented up to then.
  void animation_delay(double seconds) override {
    delays.push_back(seconds);
    presents_before.push_back(presents);
  }
  std::vector<double> delays;
  std::vector<int> presents_before;
};

TEST(window_growth, grows_in_brief_presented_frames_and_ends_like_a_plain_window) {
  virtual_clock clock;
  animation_host host(clock);
  io_bus bus(clock);
  temp_dir dir;
  file_system files(dir.path());
  machine m(host, clock, bus, files);
  window_kit kit(m);
  kit.init_windows(4);
  std::vector<int16_t> save(901);

  // 137 is 128 for growth plus frame kind 9; style 9 below asks for the same window without
  // growth.
  ASSERT_EQ(kit.open_window(1, 21, 80, 25, 137, 49, "", save, 3), 3);
  const screen_cells grown = m.screen.cells();
  ASSERT_GE(host.delays.size(), 2u);
  double total = 0;
  for (size_t i = 0; i < host.delays.size(); ++i) {
    total += host.delays[i];
    // One frame has been presented at the first pause, two at the second: exactly one present for
    // each step and none before the first.
    EXPECT_EQ(host.presents_before[i], int(i) + 1) << "each frame is presented before its pause";
  }
  EXPECT_GT(total, 0.0);
  EXPECT_LE(total, 0.040);

  kit.close_window(3);
  host.delays.clear();
  ASSERT_EQ(kit.open_window(1, 21, 80, 25, 9, 49, "", save, 3), 3);
  EXPECT_TRUE(host.delays.empty());
  EXPECT_EQ(m.screen.cells(), grown);
}

// A window closed and opened again with the same rectangle and look
// before a frame shows the cells under it never left the terminal: it is
// drawn in place, without growing over what the terminal never showed.
TEST(window_growth, a_window_opened_where_one_just_closed_is_drawn_in_place) {
  virtual_clock clock;
  animation_host host(clock);
  io_bus bus(clock);
  temp_dir dir;
  file_system files(dir.path());
  machine m(host, clock, bus, files);
  window_kit kit(m);
  kit.init_windows(4);
  std::vector<int16_t> save(901);

  ASSERT_EQ(kit.open_window(1, 21, 80, 25, 137, 49, "", save, 3), 3);
  const screen_cells fresh = m.screen.cells();
  ASSERT_FALSE(host.delays.empty());
  // Changes the interior, so the equal screen below shows that a window drawn in place still
  // starts out empty.
  kit.print_in_window(3, "Reading Directory...");
  kit.close_window(3);
  host.delays.clear();
  ASSERT_EQ(kit.open_window(1, 21, 80, 25, 137, 49, "", save, 3), 3);
  EXPECT_TRUE(host.delays.empty());
  EXPECT_EQ(m.screen.cells(), fresh);

  struct other_case {
    const char* what;
    bool present_between;
    int16_t right, style, attribute;
  };
  // Each case changes one condition for drawing in place. 130 keeps the growth flag, 128 + 2, so
  // only the frame kind differs from 137.
  const other_case grows_again[] = {
      {"a frame showed the cells under it", true, 80, 137, 49},
      {"another rectangle", false, 79, 137, 49},
      {"another frame", false, 80, 130, 49},
      {"another attribute", false, 80, 137, 78},
  };
  for (const other_case& c : grows_again) {
    kit.close_window(3);
    // Sets up the reference window again, since the previous round left a different one open.
    // Delays from this opening are cleared before the one under test.
    ASSERT_EQ(kit.open_window(1, 21, 80, 25, 137, 49, "", save, 3), 3) << c.what;
    kit.close_window(3);
    if (c.present_between) m.present();
    host.delays.clear();
    ASSERT_EQ(kit.open_window(1, 21, c.right, 25, c.style, c.attribute, "", save, 3), 3) << c.what;
    EXPECT_FALSE(host.delays.empty()) << c.what;
  }
}

TEST_F(window_test, clear_window_blanks_the_interior_and_homes_the_print_position) {
  ASSERT_EQ(kit.open_window(10, 5, 20, 8, 1, 49, "", save, 1), 1);
  // The interior is 9 columns wide, so the 14 letters fill row 6 and put 5 in row 7; the clear has
  // to reach both.
  kit.print_in_window(1, "abcdefghijklmn");
  EXPECT_EQ(kit.clear_window(1), 1);
  EXPECT_EQ(text(6, 11, 9), "         ");
  EXPECT_EQ(text(7, 11, 9), "         ");
  EXPECT_EQ(text(5, 10, 11), "┌─────────┐");
  kit.print_in_window(1, "z");
  EXPECT_EQ(text(6, 11, 1), "z");
  EXPECT_EQ(kit.clear_window(2), kit_errors::not_open);
}

TEST_F(window_test, init_windows_forgets_every_window_without_touching_the_screen) {
  ASSERT_EQ(kit.open_window(10, 5, 20, 8, 1, 49, "", save, 1), 1);
  const screen_cells drawn = cells();
  // Does not write save back, so the old frame stays on the screen and the next opening takes it
  // for the cells underneath.
  kit.init_windows(4);
  EXPECT_FALSE(kit.is_open(1));
  EXPECT_EQ(cells(), drawn);
  EXPECT_EQ(kit.open_window(10, 5, 20, 8, 1, 49, "", save, 1), 1);
}

TEST_F(window_test, display_info_reports_the_terminal_mode_on_80_by_25) {
  for (const int mode : {3, 7}) {
    t.host.mode = mode;
    // The starting values would fail the checks below, so each argument has to be filled in by the
    // call.
    int16_t adapter = -1, display = -1, columns = 0, rows = 0, video_mode = 0;
    kit.get_display_info(adapter, display, columns, rows, video_mode);
    EXPECT_EQ(video_mode, mode);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 25);
    EXPECT_GT(adapter, 0);
    EXPECT_GT(display, 0);
  }
}

TEST_F(window_test, window_options_outside_1_to_27_are_refused) {
  for (const int16_t option : {int16_t(0), int16_t(-1), int16_t(28), int16_t(100)})
    EXPECT_EQ(kit.set_window_option(option, 5), kit_errors::bad_option) << option;
  for (const int16_t option : {int16_t(1), int16_t(14), int16_t(15), int16_t(27)})
    EXPECT_EQ(kit.set_window_option(option, 5), 0) << option;
}

TEST_F(window_test, mouse_ranges_confine_the_pointer_and_show_hide_switch_it) {
  t.m.mouse.x = 0;
  t.m.mouse.y = 199;
  kit.set_mouse_x_range(20, 608);
  kit.set_mouse_y_range(180, 178);  // given the wrong way round
  EXPECT_EQ(t.m.mouse.x_low, 20);
  EXPECT_EQ(t.m.mouse.x_high, 608);
  EXPECT_EQ(t.m.mouse.y_low, 178);
  EXPECT_EQ(t.m.mouse.y_high, 180);
  // Setting a range moves a pointer that lies outside it to the nearest limit at once: x from 0 to
  // 20, y from 199 to 180.
  EXPECT_EQ(t.m.mouse.x, 20);
  EXPECT_EQ(t.m.mouse.y, 180);
  kit.show_mouse();
  EXPECT_TRUE(t.m.mouse.visible);
  kit.hide_mouse();
  EXPECT_FALSE(t.m.mouse.visible);
}

// Monochrome forms: plain, intense, reversed or hidden, with or without blink.
bool is_monochrome(uint8_t a) {
  // Clears bit 7, the blink bit, so 0x87 counts as 0x07, while 0x9E becomes 0x1E and does not
  // pass.
  const uint8_t base = a & 0x7F;
  return base == 0x00 || base == 0x07 || base == 0x0F || base == 0x70;
}

TEST_F(window_test, in_monochrome_every_attribute_the_kit_writes_is_a_monochrome_one) {
  kit.set_mono_attributes(1);
  std::set<uint8_t> seen;
  for (const int16_t a : {int16_t(49), int16_t(78), int16_t(2), int16_t(4), int16_t(34), int16_t(14), int16_t(0x9E)}) {
    ASSERT_EQ(kit.open_window(5, 5, 30, 10, 16 + 2, a, "Mono", save, 1), 1);
    kit.print_centered(1, 1, 4, "warning");
    // Covers the window and its shadow in row 11 and column 31, and also the two corners the
    // shadow leaves out, where the screen's own attribute has to pass as well.
    for (int r = 5; r <= 11; ++r)
      for (int c = 5; c <= 31; ++c) {
        EXPECT_TRUE(is_monochrome(attr(r, c))) << "attribute " << a << " at " << r << "," << c;
        seen.insert(attr(r, c));
      }
    kit.close_window(1);
  }
  // Turning every colour into one and the same form would pass the checks above, so at least three
  // different values must appear.
  EXPECT_GE(seen.size(), 3u);
  kit.set_mono_attributes(0);
  ASSERT_EQ(kit.open_window(5, 5, 30, 10, 2, 49, "", save, 1), 1);
  EXPECT_EQ(attr(5, 5), 49);
}

}  // namespace
}  // namespace k1::testing
