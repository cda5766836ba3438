// Changing the terminal's size while the program runs.
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

// Characters (not bytes) before `text` on `row`; -1 when it is not there.
int column_of(const std::string& row, const std::string& text) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return -1;
  int characters = 0;
  for (size_t i = 0; i < at; ++i) {
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

// The row (1-based) and column (1-based) where `text` shows; 0, 0 if not.
std::pair<int, int> place_of(const std::vector<std::string>& screen, const std::string& text) {
  for (size_t r = 0; r < screen.size(); ++r) {
    const int c = column_of(screen[r], text);
    if (c >= 0) return {int(r) + 1, c + 1};
  }
  return {0, 0};
}

using resizing = e2e_test;

TEST_F(resizing, the_screen_follows_the_window_in_a_menu_and_during_a_transfer) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(at_main_menu());
  // "Main Menu" sits in the header box at row 4, column 61 of the 80 x 25
  // screen.
  ASSERT_EQ(place_of(terminal().screen(), "Main Menu"), std::make_pair(4, 61));

  press({"R", "Enter"});
  ASSERT_TRUE(shows("Quit Receive"));
  const std::pair<int, int> item = place_of(terminal().screen(), "Quit Receive");

  // Larger while the receive menu waits: the same screen, ten columns
  // and three rows in from each side, and the menu still answers.
  terminal().resize(100, 31);
  ASSERT_TRUE(screen_becomes(
      [&](const std::vector<std::string>& s) {
        return place_of(s, "Quit Receive") == std::make_pair(item.first + 3, item.second + 10);
      },
      "the receive menu centred in 100 x 31"));
  press({"Enter"});
  ASSERT_TRUE(shows("Enter All Data Internal File Name :"));
  type("GROWN");
  press({"Enter"});

  // Back to 80 x 25 while the bank comes in.
  terminal().resize(80, 25);
  ASSERT_TRUE(screen_becomes(
      [](const std::vector<std::string>& s) { return place_of(s, "Main Menu") == std::make_pair(4, 61); },
      "the main menu at its place in 80 x 25"));
  ASSERT_TRUE(at_main_menu());
  EXPECT_EQ(file("GROWN.K1").size(), 8092u);

  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

TEST_F(resizing, a_window_smaller_than_80_by_25_asks_to_be_enlarged_and_the_program_goes_on_after) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(at_main_menu());

  terminal().resize(70, 20);
  ASSERT_TRUE(shows("at least 80 x 25"));
  ASSERT_TRUE(shows("70 x 20"));
  ASSERT_TRUE(no_longer_shows("Main Menu"));

  terminal().resize(80, 25);
  ASSERT_TRUE(at_main_menu());
  ASSERT_TRUE(no_longer_shows("at least 80 x 25"));
  press({"R", "Enter"});
  ASSERT_TRUE(shows("Quit Receive"));
  // Quit Receive: down to the last item.
  for (int i = 0; i < 8; ++i) press({"Down"});
  press({"Enter"});
  ASSERT_TRUE(at_main_menu());

  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

}  // namespace
}  // namespace k1::testing
