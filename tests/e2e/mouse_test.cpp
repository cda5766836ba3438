// Choosing with the mouse in a real terminal: mouse reports sent into the
// pane as the terminal would send them, in both forms, each under a
// terminal type that announces it (curses reads it) and under one that
// announces the other (the program reads it itself).
#include "e2e_fixture.h"

namespace k1::testing {
namespace {

// How a terminal reports the mouse, and the terminal type whose
// description makes curses read that form.
struct mouse_form {
  const char* name;
  const char* term;
  // A report of the left button going down or up, or of a move with no
  // button held, at a cell (column and row from 1).
  std::string (*press)(int column, int row);
  std::string (*release)(int column, int row);
  std::string (*motion)(int column, int row);
};

std::string sgr(int button, int column, int row, char final_byte) {
  return "\033[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) + final_byte;
}

// X10 form: button, column and row each as one byte, offset by 32.
std::string x10(int button, int column, int row) {
  return std::string("\033[M") + char(32 + button) + char(32 + column) + char(32 + row);
}

const mouse_form sgr_form{"xterm_sgr", "xterm-256color", [](int c, int r) { return sgr(0, c, r, 'M'); },
                          [](int c, int r) { return sgr(0, c, r, 'm'); },
                          [](int c, int r) { return sgr(35, c, r, 'M'); }};
const mouse_form x10_form{"x10", "screen", [](int c, int r) { return x10(0, c, r); },
                          [](int c, int r) { return x10(3, c, r); }, [](int c, int r) { return x10(35, c, r); }};
// Terminals that do not know the form curses asks for (or emulators
// forwarding another terminal's reports) send the other one; these used to
// arrive as Escape and characters, and the Escape's exit dialog took the
// blank that followed as " Exit ".
const mouse_form x10_under_xterm_form{"x10_under_xterm_256color", "xterm-256color", x10_form.press, x10_form.release,
                                      x10_form.motion};
const mouse_form sgr_under_tmux_form{"sgr_under_tmux_256color", "tmux-256color", sgr_form.press, sgr_form.release,
                                     sgr_form.motion};

void PrintTo(const mouse_form& form, std::ostream* os) { *os << form.name; }

class mouse_choice : public e2e_test, public ::testing::WithParamInterface<mouse_form> {
 protected:
  // As a hand does it: the pointer comes onto the cell, the button goes
  // down and up again there.
  void click(int column, int row) {
    const mouse_form& form = GetParam();
    terminal().raw(form.motion(column, row));
    terminal().raw(form.press(column, row));
    terminal().raw(form.release(column, row));
  }
};

// Every cell clicked below lies in a row whose first mouse unit is outside
// the range its screen sets (rows 23, 9 and 6 begin at y 176, 64 and 40;
// the ranges begin at 178, 68 and 44), and Help's first cell in column 3
// begins at x 16, left of the bar's x 20.
TEST_P(mouse_choice, a_click_chooses_a_menu_item_a_listed_file_a_target_and_a_dialog_button) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const bytes card_bank = bank_file_from_k1(0x01, 0x00);
  ASSERT_EQ(card_bank.size(), 2826u);
  ASSERT_NE(records_of(card_bank), records_of(bank_file_from_k1(0x00, 0x20)));
  write_file("PIANO.K1", card_bank);
  ASSERT_NO_FATAL_FAILURE(start("", "", std::string("TERM=") + GetParam().term));
  ASSERT_TRUE(at_main_menu());

  click(3, 23);  // "     Help", columns 3 to 17
  ASSERT_TRUE(shows("The K1 Tonquill is designed to send and"));
  ASSERT_TRUE(at_main_menu());

  click(33, 23);  // "     Send", columns 33 to 47
  ASSERT_TRUE(shows("PIANO.K1"));
  ASSERT_TRUE(no_longer_shows("Main Menu"));

  click(14, 9);  // the first name of the list
  ASSERT_TRUE(shows("'e' Bank"));

  click(20, 23);  // "  'i' Bank", the second target, columns 20 to 33
  ASSERT_TRUE(shows("Write Successful..."));
  ASSERT_TRUE(at_main_menu());

  press({"F10"});
  ASSERT_TRUE(shows("Exit to DOS"));
  click(68, 6);  // "Cancel"
  ASSERT_TRUE(no_longer_shows("Exit to DOS"));
  press({"F10"});
  ASSERT_TRUE(shows("Exit to DOS"));
  click(59, 6);  // " Exit ", its first column
  ASSERT_TRUE(ended_with(0));

  EXPECT_EQ(records_of(bank_file_from_k1(0x00, 0x20)), records_of(card_bank));
}

std::string name_of(const ::testing::TestParamInfo<mouse_form>& param_info) { return param_info.param.name; }

INSTANTIATE_TEST_SUITE_P(forms, mouse_choice,
                         ::testing::Values(sgr_form, x10_form, x10_under_xterm_form, sgr_under_tmux_form), name_of);

// Reports that are cut short, carry bad numbers or point outside the
// terminal, in a form the program reads itself. Each stands where a click
// on "Send" would, so a report misread as a click shows the Send list and
// one misread as keys opens the exit dialog.
struct malformed_reports {
  const char* name;
  const char* term;
  std::vector<std::string> reports;
};

void PrintTo(const malformed_reports& m, std::ostream* os) { *os << m.name; }

const malformed_reports bad_x10{"x10_under_xterm_256color",
                                "xterm-256color",
                                {
                                    "\033[M",                         // cut short after its introducer
                                    x10(0, 33, 23).substr(0, 5),      // cut short before its row
                                    x10(0, 0, 23),                    // column 0
                                    x10(0, 33, 0),                    // row 0
                                    x10(0, 90, 23) + x10(3, 90, 23),  // right of the 80 columns
                                    x10(0, 33, 30) + x10(3, 33, 30),  // below the 25 rows
                                }};
const malformed_reports bad_sgr{"sgr_under_tmux_256color",
                                "tmux-256color",
                                {
                                    "\033[<",
                                    "\033[<0;33;2",
                                    "\033[<0;;23M\033[<0;;23m",
                                    "\033[<0;33M\033[<0;33m",
                                    "\033[<0;33;23;1M\033[<0;33;23;1m",
                                    "\033[<0;33;99999999999999999999M\033[<0;33;99999999999999999999m",
                                    "\033[<0;0;23M\033[<0;0;23m",
                                    "\033[<0;90;23M\033[<0;90;23m",
                                    "\033[<0;33;30M\033[<0;33;30m",
                                    "\033[<0;3x3;23M\033[<0;3x3;23m",
                                    "\033[<0;-33;23M\033[<0;-33;23m",
                                    "\033[<0;33;23X",
                                    "\033[<999;33;23M\033[<999;33;23m",
                                }};

class malformed_mouse : public e2e_test, public ::testing::WithParamInterface<malformed_reports> {};

TEST_P(malformed_mouse, reports_change_nothing_and_the_next_click_works) {
  ASSERT_NO_FATAL_FAILURE(start("", "", std::string("TERM=") + GetParam().term));
  ASSERT_TRUE(at_main_menu());
  for (const std::string& report : GetParam().reports) terminal().raw(report);

  // A good click after them, in the same form, still finds the main menu
  // as it was: Help opens over it, and nothing else has.
  if (GetParam().reports.front().starts_with("\033[M")) {
    terminal().raw(x10(0, 3, 23) + x10(3, 3, 23));
  } else {
    terminal().raw(sgr(0, 3, 23, 'M') + sgr(0, 3, 23, 'm'));
  }
  ASSERT_TRUE(shows("The K1 Tonquill is designed to send and"));
  EXPECT_EQ(terminal().screen_text().find("Exit to DOS"), std::string::npos) << terminal().screen_text();
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));
}

// SGR is always the program's to read: curses' own reader would stop at a
// stray letter and pass the rest on as keys.
const malformed_reports bad_sgr_announced{"sgr_under_xterm_256color", "xterm-256color", bad_sgr.reports};
const malformed_reports malformed_cases[] = {bad_x10, bad_sgr, bad_sgr_announced};
INSTANTIATE_TEST_SUITE_P(forms, malformed_mouse, ::testing::ValuesIn(malformed_cases),
                         [](const ::testing::TestParamInfo<malformed_reports>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace k1::testing
