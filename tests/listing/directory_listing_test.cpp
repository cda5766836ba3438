#include "program/flow_entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/program_harness.h"
#include "listing/error_handler.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

const std::string listing_name = "K1FILES.$$$";

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The listing as the platform writes it: two header lines, the directory
// on line 3 from its 16th character, a blank line, then the entries.
std::string listing_text(const std::string& directory, const std::vector<std::string>& lines) {
  std::string text = "\n Volume in drive C has no label\n Directory of  " + directory + "\n\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string entry_line(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "E%03d     K1      2826  1-01-24  12:00p", i);
  return name;
}

// A summary line that sorts first, then E001 to E<count> in order.
std::vector<std::string> numbered_entries(int count) {
  std::vector<std::string> lines{"      " + std::to_string(count) + " File(s)"};
  for (int i = count; i >= 1; --i) lines.push_back(entry_line(i));  // sorting puts them in order
  return lines;
}

// What a listing row shows between the frame's sides for a table entry.
std::string shown_entry(const std::string& line) {
  std::string s = std::string(10, ' ') + line.substr(0, std::min<size_t>(line.size(), 49));
  s.resize(59, ' ');
  return s;
}
const std::string blank_row(59, ' ');

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class directory_listing_test : public ::testing::Test {
 protected:
  void SetUp() override { h.prepare(); }

  // Whatever the platform wrote, the program reads these texts back, one
  // per listing, in turn.
  void serve_listings(std::vector<std::string> texts) {
    h.tm.files.set_fault_hook(
        [this, texts, served = size_t(0)](const std::string& operation, const fs::path& path) mutable {
          if (operation == "open" && path.filename() == listing_name && served < texts.size())
            h.tm.dir.write(listing_name, texts[served++]);
          return 0;
        });
  }
  void serve_listing(const std::string& text) { serve_listings({text}); }

  // Runs `listings` directory listings one after another (the filespecs
  // typed beforehand), then stays at polling points as the main menu does,
  // where the scroll keys act. A failure goes to the error handler.
  void run_listings(int listings = 1) {
    h.run([listings](program& p) {
      try {
        for (int i = 0; i < listings; ++i) directory_listing(p);
      } catch (const dos_error& e) {
        global_error_handler(p, e);
      }
      for (;;) p.m.poll();
    });
  }
  void list(const std::string& filespec) {
    h.type(filespec).enter();
    run_listings();
  }

  std::string area_row(int row) const { return h.text(row, 12, 59); }
  std::vector<std::string> page() const {
    std::vector<std::string> rows;
    for (int r = 8; r <= 17; ++r) rows.push_back(area_row(r));
    return rows;
  }

  program_harness h;
};

TEST_F(directory_listing_test, empty_filespec_lists_the_current_directory_as_everything) {
  h.tm.dir.write("PIANO.K1", std::vector<uint8_t>(2826, 0));
  h.tm.dir.write("strings.k1", std::vector<uint8_t>(2442, 0));
  h.p.st.list_stale_flag = false_flag;
  list("");

  EXPECT_EQ(h.text(4, 55, 22), "║  Spec: *.*         ║");
  EXPECT_EQ(h.p.st.list_filespec, "*.*");
  const std::string dir = h.tm.dir.path().string();
  EXPECT_EQ(h.p.st.directory_path_text, dir);
  EXPECT_EQ(h.text(3, 55, 22), "║  Dir : " + dir.substr(dir.size() - 12) + "║");
  std::string shown;
  for (const std::string& row : page()) shown += row + "\n";
  EXPECT_NE(shown.find("PIANO"), std::string::npos) << shown;
  EXPECT_NE(shown.find("strings"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("K1FILES"), std::string::npos) << shown;
  EXPECT_TRUE(is_set(h.p.st.list_stale_flag));
  EXPECT_FALSE(fs::exists(h.tm.dir.path() / listing_name));
}

TEST_F(directory_listing_test, draws_header_strips_and_framed_first_page) {
  serve_listing(listing_text("/banks", {" 1 File(s)", "PIANO    K1   2826"}));
  list("*.k1");
  EXPECT_EQ(h.text(2, 55, 22), "╔════════════════════╗");
  EXPECT_EQ(h.text(3, 55, 22), "║  Dir : /banks      ║");
  EXPECT_EQ(h.text(4, 55, 22), "║  Spec: *.k1        ║");
  EXPECT_EQ(h.text(5, 55, 22), "╚════════════════════╝");
  EXPECT_EQ(h.attr(3, 60), attribute_of(14, 0));
  EXPECT_EQ(h.text(5, 33, 19), repeated("░", 19));
  EXPECT_EQ(h.text(6, 33, 19), repeated("░", 19));
  EXPECT_EQ(h.attr(6, 33), attribute_of(0, 1));
  EXPECT_EQ(h.text(7, 11, 61), "╔" + repeated("═", 59) + "╗");
  EXPECT_EQ(h.text(18, 11, 61), "╚" + repeated("═", 59) + "╝");
  for (int r = 8; r <= 17; ++r) {
    EXPECT_EQ(h.text(r, 11, 1), "║") << r;
    EXPECT_EQ(h.text(r, 71, 1), "║") << r;
  }
  EXPECT_EQ(h.attr(8, 22), attribute_of(14, 0));
  // The summary line sorts first, as entry 0, which no page shows.
  EXPECT_EQ(area_row(8), shown_entry("PIANO    K1   2826"));
  EXPECT_EQ(area_row(9), blank_row);
  EXPECT_EQ(h.p.st.kept_line_count, 2);
  EXPECT_EQ(h.p.m.screen.attribute(), resting_attribute);
  EXPECT_FALSE(h.p.kit.is_open(3));
  EXPECT_FALSE(fs::exists(h.tm.dir.path() / listing_name));
}

TEST_F(directory_listing_test, long_path_and_filespec_keep_the_box_closed) {
  const std::string dir = "/home/owner/k1/banks/2024";
  const std::string filespec = "../k1/banks/*.K1";
  serve_listing(listing_text(dir, {"A"}));
  list(filespec);
  EXPECT_EQ(h.text(3, 55, 22), "║  Dir : " + dir.substr(dir.size() - 12) + "║");
  EXPECT_EQ(h.text(4, 55, 22), "║  Spec: " + filespec.substr(filespec.size() - 12) + "║");
  EXPECT_EQ(h.p.st.list_filespec, filespec);
}

TEST_F(directory_listing_test, own_file_and_dot_entries_are_dropped) {
  serve_listing(listing_text("/banks", {" 3 File(s)", ".            <DIR>", "..           <DIR>", "K1FILES  $$$      0",
                                        "K1FILESX TXT     12", "PIANO    K1   2826", ".hidden       10"}));
  h.tm.dir.write("K1FILESX.TXT", "kept on disk");
  list("");
  EXPECT_EQ(h.p.st.kept_line_count, 2);
  EXPECT_EQ(area_row(8), shown_entry("PIANO    K1   2826"));
  for (int r = 9; r <= 17; ++r) EXPECT_EQ(area_row(r), blank_row) << r;
  EXPECT_TRUE(fs::exists(h.tm.dir.path() / "K1FILESX.TXT"));
}

TEST_F(directory_listing_test, a_dropped_last_line_ends_the_list_cleanly) {
  serve_listing(listing_text("/banks", {" 2 File(s)", "A        K1", "B        K1", "K1FILES  $$$", ".."}));
  list("");
  EXPECT_EQ(h.p.st.kept_line_count, 3);
  EXPECT_EQ(area_row(8), shown_entry("A        K1"));
  EXPECT_EQ(area_row(9), shown_entry("B        K1"));
  EXPECT_EQ(h.p.st.message_text, "");
  EXPECT_FALSE(fs::exists(h.tm.dir.path() / listing_name));
}

TEST_F(directory_listing_test, one_kept_line_shows_ten_blank_rows) {
  serve_listing(listing_text("/banks", {"File Not Found"}));
  list("*.xyz");
  EXPECT_EQ(h.p.st.kept_line_count, 1);
  for (int r = 8; r <= 17; ++r) EXPECT_EQ(area_row(r), blank_row) << r;
  EXPECT_FALSE(is_set(h.p.st.scroll_flag));
}

// A listing of the summary line and E001 to E025: the rows that follow a
// run of scroll keys.
struct scroll_case {
  const char* name;
  std::vector<uint8_t> keys;  // keypad scan codes
  int first_entry;            // shown on row 8; the rows below follow on
};

class listing_scroll_test : public directory_listing_test, public ::testing::WithParamInterface<scroll_case> {};

TEST_P(listing_scroll_test, shows_the_page_the_keys_lead_to) {
  serve_listing(listing_text("/banks", numbered_entries(25)));
  h.type("*.k1").enter();
  for (uint8_t key : GetParam().keys) h.press(special_key(key));
  run_listings();
  ASSERT_TRUE(is_set(h.p.st.scroll_flag));
  for (int i = 0; i < 10; ++i) {
    const int entry = GetParam().first_entry + i;
    EXPECT_EQ(area_row(8 + i), entry <= 25 ? shown_entry(entry_line(entry)) : blank_row) << "row " << 8 + i;
  }
  EXPECT_EQ(h.p.m.screen.attribute(), resting_attribute);
}

INSTANTIATE_TEST_SUITE_P(
    keys, listing_scroll_test,
    ::testing::Values(scroll_case{"first_page", {}, 1}, scroll_case{"page_down", {scan::page_down}, 11},
                      scroll_case{"two_pages_down", {scan::page_down, scan::page_down}, 21},
                      scroll_case{"page_down_wraps_to_entry_1", {scan::page_down, scan::page_down, scan::page_down}, 1},
                      scroll_case{"up_stops_at_entry_1", {scan::up}, 1},
                      scroll_case{"page_up_stops_at_entry_1", {scan::page_up}, 1},
                      scroll_case{"up_twice_stays_at_entry_1", {scan::up, scan::up}, 1},
                      scroll_case{"down_one_line", {scan::down}, 2},
                      scroll_case{"down_twice", {scan::down, scan::down}, 3},
                      scroll_case{"up_one_line_back", {scan::page_down, scan::up}, 10},
                      scroll_case{"page_up_one_page_back", {scan::page_down, scan::page_down, scan::page_up}, 1},
                      scroll_case{"end_leaves_a_blank_last_row", {scan::end}, 17},
                      scroll_case{"home_after_end", {scan::end, scan::home}, 1},
                      // The End page already shows the row after the last line, so
                      // the next page is past the list, and the one after wraps.
                      scroll_case{"page_down_after_end_is_blank", {scan::end, scan::page_down}, 27},
                      scroll_case{"then_wraps", {scan::end, scan::page_down, scan::page_down}, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(directory_listing_test, ten_lines_or_fewer_ignore_the_scroll_keys_even_after_a_longer_listing) {
  std::vector<std::string> short_listing{" 9 File(s)"};
  for (int i = 1; i <= 9; ++i) short_listing.push_back(entry_line(i));
  serve_listings({listing_text("/banks", numbered_entries(25)), listing_text("/banks", short_listing)});
  h.type("*.k1").enter().press(special_key(scan::page_down));
  run_listings();
  ASSERT_EQ(area_row(8), shown_entry(entry_line(11)));

  std::vector<std::string> before;
  h.type("*.k1").enter();
  h.check([&] {
    EXPECT_FALSE(is_set(h.p.st.scroll_flag));
    before = page();
  });
  for (uint8_t key : {scan::page_down, scan::end, scan::down, scan::up, scan::page_up, scan::home})
    h.press(special_key(key));
  run_listings();
  ASSERT_EQ(before.size(), 10u);
  EXPECT_EQ(before[0], shown_entry(entry_line(1)));
  EXPECT_EQ(before[9], blank_row);
  EXPECT_EQ(page(), before);
}

TEST_F(directory_listing_test, scrolled_pages_leave_no_stale_text_beside_shorter_lines) {
  std::vector<std::string> lines{" 20 File(s)"};
  for (int i = 1; i <= 10; ++i) lines.push_back("A" + std::to_string(10 + i) + std::string(60, 'x'));
  for (int i = 1; i <= 10; ++i) lines.push_back("B" + std::to_string(10 + i) + " short");
  serve_listing(listing_text("/banks", lines));
  h.type("").enter().press(special_key(scan::page_down));
  run_listings();
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(area_row(8 + i), shown_entry("B" + std::to_string(11 + i) + " short")) << 8 + i;
}

TEST_F(directory_listing_test, a_listing_longer_than_the_table_keeps_the_lowest_lines_and_says_how_many_are_left_out) {
  serve_listing(listing_text("/banks", numbered_entries(300)));
  h.type("").enter();
  h.press(special_key(scan::end));
  h.check([&] {
    EXPECT_EQ(h.p.st.kept_line_count, 257);
    EXPECT_EQ(area_row(8), shown_entry(entry_line(248)));
    EXPECT_EQ(area_row(15), shown_entry(entry_line(255)));
    EXPECT_NE(area_row(16).find("45 more"), std::string::npos) << area_row(16);
    EXPECT_EQ(area_row(17), blank_row);
  });
  h.press(special_key(scan::page_down));
  h.check([&] {
    for (int r = 8; r <= 17; ++r) EXPECT_EQ(area_row(r), blank_row) << r;
  });
  h.press(special_key(scan::page_down));
  run_listings();
  EXPECT_EQ(area_row(8), shown_entry(entry_line(1)));
  EXPECT_EQ(h.p.st.name_table.size(), 257u);
}

TEST_F(directory_listing_test, a_missing_listing_file_is_reported_and_the_main_menu_follows) {
  h.tm.files.set_fault_hook([](const std::string& operation, const fs::path& path) {
    return operation == "open" && path.filename() == listing_name ? ENOENT : 0;
  });
  bool returned = false;
  h.type("*.k1").enter();
  h.run([&returned](program& p) {
    directory_listing(p);
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(h.p.st.message_text, "K1FILES.$$$ Not Found!");
  EXPECT_EQ(h.p.st.message_box_bottom_row, 17);
  EXPECT_EQ(h.text(16, 5, 22), "K1FILES.$$$ Not Found!");
  EXPECT_TRUE(h.p.mpu.installed());
}

TEST_F(directory_listing_test, a_listing_cut_before_its_fourth_line_takes_the_exit_offer) {
  serve_listing("\n Volume in drive C has no label\n Directory of  /banks\n");
  h.type("*.k1").enter();
  h.check([&] {
    EXPECT_NE(h.row(3).find("Exit to DOS"), std::string::npos) << h.row(3);
    EXPECT_FALSE(h.p.mpu.installed());
    EXPECT_EQ(h.p.st.message_text, "Input Past End of File");
    EXPECT_FALSE(h.p.m.files().is_open(1));
    EXPECT_FALSE(fs::exists(h.tm.dir.path() / listing_name));
  });
  run_listings();
  EXPECT_EQ(h.text(16, 5, 22), "Input Past End of File");
}

// Names on disk are UTF-8, the listing is CP437: a name is shown by its
// characters and its columns count characters, so the sizes line up; a
// name CP437 cannot show, or bytes that are not UTF-8, show "?".
TEST_F(directory_listing_test, names_outside_ascii_are_listed_in_cp437_and_line_up) {
  fs::create_directory(h.tm.dir.path() / "bänke");
  for (const char* name : {"café.k1", "caf\xff.k1", "日本.k1", "plain.k1"}) {
    h.tm.dir.write(std::string("bänke/") + name, std::string(10, 'x'));
  }
  list("b\x84nke/*.k1");  // typed in CP437: ä is 132
  EXPECT_TRUE(h.p.st.directory_path_text.ends_with("/b\x84nke")) << h.p.st.directory_path_text;
  EXPECT_EQ(h.text(3, 55, 22),
            "║  Dir : " + (h.tm.dir.path().string() + "/bänke").substr(h.tm.dir.path().string().size() - 6) + "║");
  // Entry 0, the free-space line, is never shown; the file count, then the
  // names in CP437 order: "?" (63) sorts before "é" (130).
  // Name 8 + blank + extension 3, blank, size right-aligned in 9.
  auto entry = [](const std::string& base, const std::string& ext) {
    return base + std::string(8 - base.size(), ' ') + " " + ext + " " + std::string(7, ' ') + "10";
  };
  const std::string rows[] = {entry("??", "k1 "), entry("caf?", "k1 "), entry("caf\x82", "k1 "), entry("plain", "k1 ")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.tm.m.screen.row_text(9 + i).substr(21, rows[i].size()), rows[i]) << "row " << 9 + i;
  }
}

class listing_filespec_test : public directory_listing_test, public ::testing::WithParamInterface<const char*> {};

TEST_P(listing_filespec_test, shell_metacharacters_run_nothing) {
  h.tm.dir.write("PIANO.K1", std::vector<uint8_t>(2826, 0));
  const auto before = names_in(h.tm.dir.path());
  list(GetParam());
  EXPECT_EQ(names_in(h.tm.dir.path()), before);
  EXPECT_EQ(h.p.st.list_filespec, GetParam());
  EXPECT_EQ(h.p.st.message_text, "");
  EXPECT_GE(h.p.st.kept_line_count, 1);
}

INSTANTIATE_TEST_SUITE_P(specs, listing_filespec_test,
                         ::testing::Values("*.k1; touch pwned", "$(touch made)", "a|tee piped", "`touch tick`",
                                           "x > redirected", "*.k1 && touch and"));

}  // namespace
}  // namespace k1::testing
