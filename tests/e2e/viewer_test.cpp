// Viewing an All Data bank from the Send flow and paging through its three
// banks with View.
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

constexpr size_t single_record = 88;
constexpr size_t multi_record = 76;
constexpr size_t name_length = 10;

std::string name_at(const bytes& file, size_t offset) {
  if (offset + name_length > file.size()) return std::string(name_length, '?');
  return std::string(file.begin() + std::ptrdiff_t(offset), file.begin() + std::ptrdiff_t(offset + name_length));
}

// The offset of patch name k (1 to 96) in an All Data file: each block's
// records follow its 8-byte header, and one F7 ends the block before.
size_t name_offset(size_t k) {
  if (k <= 32) return 8 + (k - 1) * single_record;
  if (k <= 64) return 8 + 32 * single_record + 9 + (k - 33) * single_record;
  return 8 + 64 * single_record + 18 + (k - 65) * multi_record;
}

// The eight rows of names of the page that starts with name `first`.
std::vector<std::string> page_rows(const bytes& file, size_t first) {
  std::vector<std::string> rows;
  for (size_t j = 0; j < 8; ++j) {
    std::string row = "║  ";
    for (size_t column = 0; column < 4; ++column) {
      if (column > 0) row += "     ";
      row += name_at(file, name_offset(first + j + 8 * column));
    }
    rows.push_back(row + "  ║");
  }
  return rows;
}

bool shows_page(const std::vector<std::string>& screen, const std::vector<std::string>& expected) {
  for (size_t j = 0; j < expected.size(); ++j) {
    if (screen[7 + j].find(expected[j]) == std::string::npos) return false;
  }
  return true;
}

using viewing = e2e_test;

TEST_F(viewing, view_pages_an_all_data_bank_through_its_second_single_bank_the_multi_bank_and_back) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(receive(all_data_internal, "EVERY"));
  const bytes every = file("EVERY.K1");
  ASSERT_EQ(every.size(), 8092u);

  ASSERT_TRUE(choose_in_send_list("EVERY.K1"));
  ASSERT_TRUE(shows("AllData Internal"));
  ASSERT_TRUE(shows("File: EVERY.K1"));
  ASSERT_TRUE(shows("BANK A         BANK B         BANK C         BANK D"));
  ASSERT_TRUE(shows("Quit Send"));

  struct page {
    const char* box;
    size_t first;
  };
  const page pages[] = {
      {"║  Single I Bank  ║", 1},
      {"║  Single i Bank  ║", 33},
      {"║    Multi Bank   ║", 65},
      {"║  Single I Bank  ║", 1},
  };
  for (size_t p = 0; p < std::size(pages); ++p) {
    if (p > 0) press({"Enter"});  // View keeps the light bar on itself
    const std::vector<std::string> expected = page_rows(every, pages[p].first);
    ASSERT_TRUE(screen_becomes(
        [&](const std::vector<std::string>& s) {
          return s[5].find(pages[p].box) != std::string::npos && shows_page(s, expected);
        },
        std::string(pages[p].box) + " with names from " + std::to_string(pages[p].first)))
        << "page " << p;
  }

  // Quit Send leaves without sending.
  press({"Right", "Right", "Right", "Enter"});
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

}  // namespace
}  // namespace k1::testing
