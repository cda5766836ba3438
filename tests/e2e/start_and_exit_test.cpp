// Starting the program in a terminal and leaving it through the exit dialog.
#include "e2e_fixture.h"

namespace k1::testing {
namespace {

using start_and_exit = e2e_test;

TEST_F(start_and_exit, cancel_keeps_the_menu_and_exit_ends_with_status_0_in_line_mode) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(at_main_menu());
  ASSERT_TRUE(shows("K1 Tonquill"));

  // Cancel first: the dialog goes and the menu answers again.
  press({"F10"});
  ASSERT_TRUE(shows("Exit to DOS"));
  press({"Right", "Enter"});
  ASSERT_TRUE(no_longer_shows("Exit to DOS"));

  press({"Q", "Enter"});
  ASSERT_TRUE(shows("Exit to DOS"));
  press({"Enter"});
  EXPECT_TRUE(ended_with(0));
}

TEST_F(start_and_exit, a_silent_k1_is_reported_in_a_three_line_box_at_start) {
  ASSERT_NO_FATAL_FAILURE(start("silent"));
  ASSERT_TRUE(at_main_menu());
  EXPECT_TRUE(shows("K1 not Responding..."));
  EXPECT_TRUE(shows("Make sure that RCV CH =1"));
  EXPECT_TRUE(shows("and RCV EXCL =ON"));
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

}  // namespace
}  // namespace k1::testing
