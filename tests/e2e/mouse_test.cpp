// Choosing with the mouse in a real terminal: mouse reports sent into the
// pane as the terminal would send them, in both forms curses reads.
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

const mouse_form sgr_form{
    "xterm_sgr", "xterm-256color", [](int c, int r) { return sgr(0, c, r, 'M'); },
    [](int c, int r) { return sgr(0, c, r, 'm'); }, [](int c, int r) { return sgr(35, c, r, 'M'); }};
const mouse_form x10_form{"x10", "screen", [](int c, int r) { return x10(0, c, r); },
                          [](int c, int r) { return x10(3, c, r); }, [](int c, int r) { return x10(35, c, r); }};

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

INSTANTIATE_TEST_SUITE_P(forms, mouse_choice, ::testing::Values(sgr_form, x10_form),
                         [](const ::testing::TestParamInfo<mouse_form>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace k1::testing
