// A directory listing from the main menu, scrolled with the keypad keys
// while the main menu waits.
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

constexpr int file_count = 40;
constexpr int first_listing_row = 8;
constexpr int listing_rows = 10;

std::string file_name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "BANK%02d.K1", n);
  return name;
}

// The number of the BANKnn file on each listing row, -1 for a row without.
std::vector<int> numbers_shown(const std::vector<std::string>& screen) {
  std::vector<int> numbers;
  for (int r = first_listing_row; r < first_listing_row + listing_rows; ++r) {
    const std::string& row = screen[size_t(r - 1)];
    const size_t at = row.find("BANK");
    int n = -1;
    if (at != std::string::npos && at + 6 <= row.size()) n = std::atoi(row.substr(at + 4, 2).c_str());
    numbers.push_back(n);
  }
  return numbers;
}

class directory_listing : public e2e_test {
 protected:
  // The rows a page starting at listing entry `top` shows, given that
  // BANK00 is entry `first_file` of the sorted listing.
  static std::vector<int> page_from(int top, int first_file) {
    std::vector<int> numbers;
    for (int i = top; i < top + listing_rows; ++i) {
      const int n = i - first_file;
      numbers.push_back(n >= 0 && n < file_count ? n : -1);
    }
    return numbers;
  }

  ::testing::AssertionResult shows_page(int top, int first_file, const std::string& after) {
    const std::vector<int> expected = page_from(top, first_file);
    return screen_becomes([&](const std::vector<std::string>& s) { return numbers_shown(s) == expected; },
                          "the page from entry " + std::to_string(top) + " after " + after);
  }
};

TEST_F(directory_listing, an_empty_filespec_lists_everything_and_the_keypad_keys_scroll_it) {
  for (int n = 0; n < file_count; ++n) write_file(file_name(n), {0xF0});
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(at_main_menu());
  press({"D", "Enter"});
  ASSERT_TRUE(shows("Enter Filespec :"));
  press({"Enter"});
  ASSERT_TRUE(shows("BANK00   K1"));
  ASSERT_TRUE(at_main_menu());

  // The first page shows entries 1 to 10; the summary lines sort before
  // the names, so BANK00's row tells where the names begin.
  const std::vector<int> first_page = numbers_shown(terminal().screen());
  int first_file = -1;
  for (int j = 0; j < listing_rows; ++j) {
    if (first_page[size_t(j)] == 0) first_file = j + 1;
  }
  ASSERT_GT(first_file, 0) << terminal().screen_text();
  ASSERT_EQ(first_page, page_from(1, first_file)) << terminal().screen_text();
  // Entries 1.. first_file-1 are summary lines, entry 0 is never shown.
  const int kept = first_file + file_count;

  struct step {
    const char* key;
    int top;
  };
  const step steps[] = {
      {"NPage", 11}, {"NPage", 21}, {"Down", 22}, {"Up", 21}, {"PPage", 11}, {"End", kept - 9}, {"Home", 1},
  };
  for (const step& s : steps) {
    press({s.key});
    ASSERT_TRUE(shows_page(s.top, first_file, s.key));
  }
  // No temporary listing file is left behind.
  EXPECT_TRUE(leftovers().empty());

  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

}  // namespace
}  // namespace k1::testing
