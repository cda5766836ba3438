// The terminal host in a real terminal: the probe program on a pty, its
// screen read back through libvterm.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/screen/cp437.h"
#include "platform/terminal/colour_map.h"
#include "platform/terminal/pty_terminal.h"
#include "support/test_machine.h"

namespace k1::testing {
namespace {

using environment = std::map<std::string, std::string>;

environment probe_environment(const std::string& term = "xterm-256color", const std::string& lang = "C.UTF-8") {
  return {
      {"TERM", term},
      {"LANG", lang},
      {"LC_ALL", ""},
      {"NO_COLOR", ""},
      // Under the sanitizers the probe's own crash handlers must run.
      {"ASAN_OPTIONS", "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"},
  };
}

// The probe's screen is fully drawn once its last cell (row 25, column 80) shows.
bool wait_drawn(pty_terminal& t, int top = 1, int left = 1) {
  return t.wait_until([&] { return t.cell(top + 24, left + 79).ch == U'Z' && t.screen_contains("K1 terminal probe"); });
}

TEST(terminal_probe, shows_every_code_point_with_its_glyph) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(uint32_t(t.cell(3 + b / 64, 1 + b % 64).ch), uint32_t(cp437_to_unicode(uint8_t(b)))) << "byte " << b;
  }
  EXPECT_EQ(t.row_text(1).substr(0, 17), "K1 terminal probe");
  EXPECT_NE(t.row_text(1).find("mode 3"), std::string::npos);
}

TEST(terminal_probe, maps_pc_colours_to_terminal_colours) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  // PC 1 is blue (terminal colour 4), PC 4 red (terminal colour 1).
  const terminal_cell title = t.cell(1, 1);
  EXPECT_EQ(title.foreground, 11);
  EXPECT_EQ(title.background, 4);
  for (int fg = 0; fg < 16; ++fg) {
    const terminal_cell c = t.cell(8, 1 + fg);
    EXPECT_EQ(uint32_t(c.ch), uint32_t('A' + fg));
    EXPECT_EQ(c.foreground, curses_colour_of(fg)) << "foreground " << fg;
    EXPECT_EQ(c.background, 0) << "foreground " << fg;
    EXPECT_FALSE(c.bold) << "foreground " << fg;
  }
  for (int bg = 0; bg < 8; ++bg) {
    const terminal_cell c = t.cell(8, 21 + bg);
    EXPECT_EQ(c.foreground, 15) << "background " << bg;
    EXPECT_EQ(c.background, curses_colour_of(bg)) << "background " << bg;
  }
  EXPECT_TRUE(t.cell(8, 31).blink);
  EXPECT_FALSE(t.cell(8, 30).blink);
  // The resting colour is sent, not left to the terminal's own default.
  EXPECT_EQ(t.cell(2, 40).foreground, 7);
  EXPECT_EQ(t.cell(2, 40).background, 0);
}

TEST(terminal_probe, an_eight_colour_terminal_shows_bright_foregrounds_in_bold) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment("xterm"));
  ASSERT_TRUE(wait_drawn(t));
  for (int fg = 0; fg < 16; ++fg) {
    const terminal_cell c = t.cell(8, 1 + fg);
    EXPECT_EQ(c.foreground == -1 ? 7 : c.foreground, curses_colour_of(fg & 7)) << "foreground " << fg;
    EXPECT_EQ(c.bold, fg >= 8) << "foreground " << fg;
  }
  EXPECT_NE(t.row_text(1).find("mode 3"), std::string::npos);
}

TEST(terminal_probe, no_color_gives_a_monochrome_screen_and_video_mode_7) {
  environment env = probe_environment();
  env["NO_COLOR"] = "1";
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, env);
  ASSERT_TRUE(wait_drawn(t));
  EXPECT_NE(t.row_text(1).find("mode 7"), std::string::npos);
  for (int column : {1, 2, 30}) {
    EXPECT_EQ(t.cell(1, column).foreground, -1);
    EXPECT_EQ(t.cell(1, column).background, -1);
  }
  EXPECT_TRUE(t.cell(1, 1).bold);      // yellow is a bright colour
  EXPECT_FALSE(t.cell(1, 30).bold);    // light grey is not
  EXPECT_TRUE(t.cell(8, 33).reverse);  // black on light grey
  EXPECT_FALSE(t.cell(8, 1 + 15).reverse);
  EXPECT_FALSE(t.cell(8, 21 + 3).reverse);  // white on cyan: the text is the brighter
}

TEST(terminal_probe, a_larger_terminal_shows_the_screen_centred) {
  pty_terminal t(K1_TERMINAL_PROBE, 31, 100, probe_environment());
  ASSERT_TRUE(wait_drawn(t, 4, 11));
  EXPECT_EQ(uint32_t(t.cell(4, 11).ch), uint32_t('K'));
  EXPECT_EQ(t.cell(4, 11).background, 4);
  EXPECT_EQ(uint32_t(t.cell(3 + 3 + 0xCD / 64, 10 + 1 + 0xCD % 64).ch), uint32_t(U'═'));
  // The cursor sits at the screen's text cursor, row 20 column 5.
  EXPECT_EQ(t.cursor_row(), 3 + 20);
  EXPECT_EQ(t.cursor_column(), 10 + 5);
  EXPECT_TRUE(t.cursor_visible());
}

TEST(terminal_probe, a_small_terminal_asks_for_80_by_25_until_it_is_resized) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  t.resize(20, 60);
  ASSERT_TRUE(t.wait_for_text("at least 80 x 25"));
  EXPECT_FALSE(t.screen_contains("K1 terminal probe"));
  t.resize(25, 80);
  ASSERT_TRUE(wait_drawn(t));
  EXPECT_FALSE(t.screen_contains("at least 80 x 25"));
  EXPECT_EQ(uint32_t(t.cell(3, 2).ch), uint32_t(U'☺'));
}

// A resize repaints the whole screen once: the terminal is cleared and
// every cell that is not blank is drawn again, none twice, and the screen
// reads back as it was.
TEST(terminal_probe, a_resize_draws_the_screen_again_once_and_right) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  t.settle();
  for (const int rows : {26, 25}) {
    t.resize(rows, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.writes_at(25, 80) >= 2 && t.cell(25, 80).ch == U'Z'; })) << rows;
    t.settle(0.5);
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(uint32_t(t.cell(3 + b / 64, 1 + b % 64).ch), uint32_t(cp437_to_unicode(uint8_t(b)))) << "byte " << b;
    }
    EXPECT_EQ(t.row_text(1).substr(0, 17), "K1 terminal probe");
    EXPECT_EQ(t.cell(1, 1).background, 4);
    EXPECT_EQ(t.cell(25, 80).foreground, 10);
    EXPECT_EQ(t.cursor_row(), 20);
    EXPECT_EQ(t.cursor_column(), 5);
    // Cleared once and drawn once; a second repaint would clear and draw
    // every cell again.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        if (t.cell(r, c).ch != U' ') {
          EXPECT_EQ(t.writes_at(r, c), 2) << r << ", " << c << " at " << rows << " rows";
        }
      }
  }
}

// A frame whose cells were all written again with what they held, and one
// changed, sends that one cell and nothing else.
TEST(terminal_probe, unchanged_cells_are_not_sent_again) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  // The pointer shows once the probe has looked for input.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(1, 1).reverse; }));
  t.settle();
  t.forget_writes();
  t.send("r");
  ASSERT_TRUE(t.wait_until([&] { return t.cell(10, 40).ch == U'*'; }));
  t.settle();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.writes_at(r, c), r == 10 && c == 40 ? 1 : 0) << r << ", " << c;
  EXPECT_EQ(t.cell(10, 40).foreground, 15);
  EXPECT_EQ(t.cell(10, 40).background, curses_colour_of(2));
}

// The terminal closes while a shell that ignores SIGHUP leads the session:
// the hang-up signal goes to the shell alone, and the probe must still
// end, not spin on a terminal that reads as ready with nothing to read.
TEST(terminal_probe, a_terminal_gone_without_a_hang_up_signal_ends_the_program) {
  temp_dir dir;
  const std::filesystem::path wrapper = dir.path() / "keeps-the-session";
  std::ofstream(wrapper) << "#!/bin/sh\ntrap '' HUP\n'" << K1_TERMINAL_PROBE << "'\nexit $?\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  pty_terminal t(wrapper.string(), 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  t.hang_up();
  const std::optional<int> status = t.wait_exit(10.0);
  ASSERT_TRUE(status.has_value()) << "the probe kept running after its terminal went away";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
}

TEST(terminal_probe, a_non_utf8_locale_draws_lines_with_the_line_drawing_set) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment("xterm-256color", "C"));
  ASSERT_TRUE(t.wait_until([&] { return t.cell(25, 80).ch == U'Z'; }));
  const auto at = [&](int b) { return uint32_t(t.cell(3 + b / 64, 1 + b % 64).ch); };
  EXPECT_EQ(at(0xC4), uint32_t(U'─'));
  EXPECT_EQ(at(0xCD), uint32_t(U'─'));  // no double lines in the line drawing set
  EXPECT_EQ(at(0xDA), uint32_t(U'┌'));
  EXPECT_EQ(at(0xC9), uint32_t(U'┌'));
  EXPECT_EQ(at(0xB3), uint32_t(U'│'));
  EXPECT_EQ(at(0xC5), uint32_t(U'┼'));
  EXPECT_EQ(at('A'), uint32_t('A'));
  EXPECT_EQ(at(0x82), uint32_t('e'));  // é has no form in this locale
  EXPECT_TRUE(t.screen_contains("K1 terminal probe"));
}

struct key_case {
  const char* what;
  std::string bytes;
  std::string logged;
};

TEST(terminal_probe, terminal_keys_arrive_as_pc_keys) {
  const key_case cases[] = {
      {"application cursor Up", "\033OA", "key 0 72 0"},
      {"normal cursor Down", "\033[B", "key 0 80 0"},
      {"Home", "\033[H", "key 0 71 0"},
      {"PgDn", "\033[6~", "key 0 81 0"},
      {"application keypad 7", "\033Ow", "key 55 71 32"},
      {"application keypad 2", "\033Or", "key 50 80 32"},
      {"application keypad minus", "\033Om", "key 45 74 0"},
      {"F1", "\033OP", "key 0 59 0"},
      {"F10", "\033[21~", "key 0 68 0"},
      {"Shift-F1", "\033[1;2P", "key 0 59 2"},
      {"Ctrl-F10", "\033[21;5~", "key 0 68 4"},
      {"Ctrl-Up", "\033[1;5A", "key 0 72 4"},
      {"letter", "q", "key 113 16 0"},
      {"capital", "Q", "key 81 16 2"},
      {"backslash", "\\", "key 92 43 0"},
      {"Backspace", "\177", "key 8 14 0"},
      {"e acute", "\xc3\xa9", "key 130 0 0"},
      {"lone Escape", "\033", "key 27 1 0"},
  };
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  int n = 0;
  for (const key_case& c : cases) {
    // A marker key between cases, so each case's line is new on screen.
    const std::string marker = (n++ % 2 == 0) ? "key 49 2 0" : "key 50 3 0";
    t.send(n % 2 == 1 ? "1" : "2");
    ASSERT_TRUE(t.wait_for_text(marker)) << "before " << c.what;
    t.send(c.bytes);
    EXPECT_TRUE(t.wait_for_text(c.logged)) << c.what;
    EXPECT_FALSE(t.screen_contains("key 27 1 0") && std::string(c.what) != "lone Escape") << c.what;
  }
}

TEST(terminal_probe, the_mouse_moves_the_pointer_and_its_presses_arrive_in_mouse_units) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  // The pointer starts at the top left, drawn as that cell in inverse video.
  EXPECT_TRUE(t.wait_until([&] { return t.cell(1, 1).reverse; }));
  t.send("\033[<35;20;10M");  // moved to column 20, row 10 with no button down
  EXPECT_TRUE(t.wait_until([&] { return t.cell(10, 20).reverse; }));
  EXPECT_FALSE(t.cell(1, 1).reverse);
  EXPECT_EQ(uint32_t(t.cell(1, 1).ch), uint32_t('K'));
  // SGR mouse report: left button pressed and released at column 11, row 6.
  t.send("\033[<0;11;6M\033[<0;11;6m");
  EXPECT_TRUE(t.wait_for_text("mouse press 80 40"));
}

// Mouse reports in either form whatever the terminal type announces, and
// keys that start like them. The probe logs each key on one of rows 22 to
// 24 in turn; a marker key after each case must land on the row that
// follows the keys the case should give, so one stray key shows. (A report
// cut short by a pause is left to the end-to-end tests: here the marker
// follows at once and would be read as the rest of it.)
struct input_case {
  const char* what;
  std::string bytes;
  int keys;           // how many keys the bytes are
  std::string press;  // the press logged on row 21, or empty for none
  // Where the description announces X10 curses reads that form (byte for
  // byte, so past column 95 too), and a bad X10 report is curses' to judge.
  bool bad_x10 = false;
};

std::string x10_report(int button, int column, int row) {
  return std::string("\033[M") + char(32 + button) + char(32 + column) + char(32 + row);
}

class reports_and_keys : public ::testing::TestWithParam<const char*> {};

TEST_P(reports_and_keys, arrive_as_mouse_presses_and_keys_and_bad_reports_as_nothing) {
  const input_case cases[] = {
      {"X10 column 0", x10_report(0, 0, 6), 0, "", true},
      {"X10 beyond the terminal", x10_report(0, 90, 6) + x10_report(0, 11, 30), 0, "", true},
      {"SGR empty field", "\033[<0;;6M", 0, ""},
      {"SGR four fields", "\033[<0;11;6;1M", 0, ""},
      {"SGR a number too long", "\033[<0;11;999999999999M", 0, ""},
      {"SGR a letter in a number", "\033[<0;1x1;6M", 0, ""},
      {"SGR beyond the terminal", "\033[<0;81;6M\033[<0;11;26M", 0, ""},
      {"X10 click", x10_report(0, 11, 6) + x10_report(3, 11, 6), 0, "mouse press 80 40"},
      {"SGR click", "\033[<0;12;7M\033[<0;12;7m", 0, "mouse press 88 48"},
      {"X10 cut short by the next report", "\033[M " + x10_report(0, 13, 8), 0, "mouse press 96 56", true},
      {"SGR cut short by the next report", "\033[<0;1\033[<0;14;9M", 0, "mouse press 104 64"},
      {"Alt-q", "\033q", 2, ""},
      {"Alt-[", "\033[", 2, ""},
  };
  const bool x10_announced = std::string(GetParam()) != "xterm-256color";
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment(GetParam()));
  ASSERT_TRUE(wait_drawn(t));
  int logged = 0;
  int marker = 0;
  std::string press = t.row_text(21);
  for (const input_case& c : cases) {
    if (c.bad_x10 && x10_announced) continue;
    t.send(c.bytes);
    logged += c.keys;
    const char key = char('1' + marker++ % 4);
    t.send(std::string(1, key));
    const std::string line = "key " + std::to_string(int(key)) + " " + std::to_string(key - '0' + 1) + " 0";
    const int row = 22 + logged++ % 3;
    EXPECT_TRUE(t.wait_until([&] { return t.row_text(row).starts_with(line); }))
        << c.what << ": no " << line << " on row " << row;
    if (!c.press.empty()) press = c.press;
    EXPECT_TRUE(t.row_text(21).starts_with(press)) << c.what << ": " << t.row_text(21);
    if (c.keys == 0) {
      EXPECT_FALSE(t.screen_contains("key 27 1 0")) << c.what;
    }
  }
  EXPECT_TRUE(t.screen_contains("key 27 1 0"));  // the Escape of Alt-[
}

INSTANTIATE_TEST_SUITE_P(terminal_types, reports_and_keys, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The UTF-8 form reaches past column 95, as in a terminal of 200 columns
// with the screen centred from column 61.
TEST(terminal_probe, an_x10_report_in_the_utf8_form_places_the_click_beyond_column_95) {
  pty_terminal t(K1_TERMINAL_PROBE, 25, 200, probe_environment());
  ASSERT_TRUE(wait_drawn(t, 1, 61));
  t.send("\033[M \xC2\x84&\033[M#\xC2\x84&");  // column 100 (132 in UTF-8), row 6
  EXPECT_TRUE(t.wait_for_text("mouse press 312 40"));
  EXPECT_FALSE(t.screen_contains("key "));
}

struct exit_case {
  const char* what;
  std::string keys;  // sent to the probe, or empty
  int signal;        // sent to the probe, or 0
  bool exits;        // ends with a status rather than by a signal
  int result;        // the status or the signal
};

std::ostream& operator<<(std::ostream& os, const exit_case& c) { return os << c.what; }

class terminal_exit : public ::testing::TestWithParam<exit_case> {};

TEST_P(terminal_exit, puts_the_terminal_back_as_it_was) {
  const exit_case& c = GetParam();
  pty_terminal t(K1_TERMINAL_PROBE, 25, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t));
  // The probe really changed the mode: the check after it ended means something.
  const termios raw = t.mode();
  ASSERT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_TRUE(t.original_mode().c_lflag & ICANON);
  ASSERT_TRUE(t.original_mode().c_lflag & ECHO);

  if (!c.keys.empty()) t.send(c.keys);
  if (c.signal != 0) t.signal(c.signal);
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  if (c.exits) {
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), c.result);
  } else {
    ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), c.result);
  }

  const termios after = t.mode();
  EXPECT_EQ(after.c_lflag, t.original_mode().c_lflag);
  EXPECT_EQ(after.c_iflag, t.original_mode().c_iflag);
  EXPECT_EQ(after.c_oflag, t.original_mode().c_oflag);
  EXPECT_TRUE(t.cursor_visible());
  // The last frame stays on the normal screen (its top row may have
  // scrolled away for the prompt's new line).
  EXPECT_FALSE(t.alternate_screen());
  EXPECT_TRUE(t.screen_contains("ABCDEFGHIJKLMNOP"));
}

INSTANTIATE_TEST_SUITE_P(
    ways_out, terminal_exit,
    ::testing::Values(exit_case{"Enter", "\r", 0, true, 0}, exit_case{"SIGTERM", "", SIGTERM, true, 128 + SIGTERM},
                      exit_case{"SIGINT", "", SIGINT, true, 128 + SIGINT},
                      exit_case{"SIGHUP", "", SIGHUP, true, 128 + SIGHUP}, exit_case{"crash", "c", 0, false, SIGSEGV},
                      exit_case{"abort", "a", 0, false, SIGABRT},
                      exit_case{"uncaught_exception", "x", 0, false, SIGABRT}),
    [](const ::testing::TestParamInfo<exit_case>& param_info) { return std::string(param_info.param.what); });

TEST(terminal_probe, after_a_normal_end_the_cursor_is_below_the_last_frame) {
  pty_terminal t(K1_TERMINAL_PROBE, 31, 80, probe_environment());
  ASSERT_TRUE(wait_drawn(t, 4, 1));
  t.send("\r");
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_GT(t.cursor_row(), 3 + 25);
  EXPECT_EQ(t.cursor_column(), 1);
  EXPECT_EQ(uint32_t(t.cell(4, 1).ch), uint32_t('K'));
  EXPECT_EQ(uint32_t(t.cell(28, 80).ch), uint32_t('Z'));
}

}  // namespace
}  // namespace k1::testing
