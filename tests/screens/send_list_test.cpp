// The Send flow's file list: gathering, order, the grid, leaving, and the
// messages shown before the list is offered again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "listing/error_handler.h"
#include "screens/send_menu.h"
#include "screens/send_screens.h"
#include "shell/screen.h"

namespace k1::testing {
namespace {

// ---- sort_names on its own ----

struct sort_case {
  // last_index is inclusive and zero-based, so 0 means one entry and -1 means none. Entries after
  // it must keep their places.
  const char* what;
  std::vector<std::string> names;
  int16_t last_index;
  std::vector<std::string> expected;
};

// The orders follow from the byte values: '.' is 0x2E and 'B' is 0x42, so "A.K1" precedes "AB.K1";
// 'B', '_' and 'b' are 0x42, 0x5F and 0x62. In the partial case "0" would come first in a full
// sort, but it lies beyond last_index and stays third.
const sort_case sort_cases[] = {
    {"a full stop sorts before a letter", {"AB.K1       ", "A.K1        "}, 1, {"A.K1        ", "AB.K1       "}},
    {"case-sensitive byte order", {"b.K1", "_.K1", "B.K1"}, 2, {"B.K1", "_.K1", "b.K1"}},
    {"bytes above 127 sort after letters", {"\x82.K1", "Z.K1"}, 1, {"Z.K1", "\x82.K1"}},
    {"a prefix sorts first", {"ABC", "AB"}, 1, {"AB", "ABC"}},
    {"only entries up to the last index", {"Z", "A", "0"}, 1, {"A", "Z", "0"}},
    {"one entry is left alone", {"Q", "A"}, 0, {"Q", "A"}},
    {"no entries", {"Q", "A"}, -1, {"Q", "A"}},
    {"reversed", {"F", "E", "D", "C", "B", "A"}, 5, {"A", "B", "C", "D", "E", "F"}},
};

// Entries whose disk names differ from their texts, so that a sort that
// parted the two would show.
std::vector<name_entry> entries_of(const std::vector<std::string>& texts) {
  std::vector<name_entry> entries;
  for (const std::string& t : texts) entries.push_back({t, "disk:" + t});
  return entries;
}

TEST(sort_names, orders_by_unsigned_bytes) {
  for (const sort_case& c : sort_cases) {
    program_state st;
    st.name_table = entries_of(c.names);
    // sort_names works in place on the table of the state, so each case starts from a new
    // program_state.
    sort_names(st, c.last_index);
    EXPECT_EQ(st.name_table, entries_of(c.expected)) << c.what;
  }
}

TEST(sort_names, sorts_every_order_of_six_names) {
  std::vector<std::string> names = {"A.K1", "AB.K1", "B", "B", "a", "\xE9"};
  std::vector<std::string> sorted = names;
  // The comparison casts to uint8_t because char may be signed, and "\xE9" would then sort before
  // the letters.
  std::ranges::sort(sorted, [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  // next_permutation reports the end when it wraps round to the lowest order, so it must start
  // there to visit them all. The two equal "B" entries make 6! / 2 = 360 distinct orders.
  std::ranges::sort(names);
  int orders = 0;
  do {
    program_state st;
    st.name_table = entries_of(names);
    sort_names(st, int16_t(names.size() - 1));
    // An assertion that ends the test, so that a broken sort reports the first bad order and not
    // hundreds.
    ASSERT_EQ(st.name_table, entries_of(sorted)) << "order " << orders;
    ++orders;
  } while (std::ranges::next_permutation(names).found);
}

// ---- the flow ----

class send_list : public ::testing::Test {
 protected:
  send_list() {
    h.prepare();
    h.p.st.message_text.clear();
  }
  void write_bank(const std::string& name) { h.tm.dir.write(name, single_file(0x00, 0x00)); }
  // Plays the keys and checks queued beforehand, so each test queues its steps first and calls
  // this last. The queued checks hold references to the test's locals, which must still exist at
  // this point.
  void run_send() {
    ended = false;
    h.run([this](program& p) {
      send_menu(p);
      ended = true;
    });
  }
  // The CP437 byte row, one byte per column.
  std::string screen_row(int r) const { return h.tm.m.screen.row_text(r); }
  // The column where `text` starts on a row, 0 when it is not there.
  int column_of(int r, const std::string& text) const {
    // The row has one byte per column, so the byte position plus one is the column. In UTF-8 text
    // the frame characters would throw this off. Columns count from 1, which leaves 0 free to mean
    // not found.
    const auto at = screen_row(r).find(text);
    return at == std::string::npos ? 0 : int(at) + 1;
  }
  bool listed_anywhere(const std::string& text) const {
    // The eight rows of the grid; the column is left open because the list may have scrolled
    // sideways.
    for (int r = 9; r <= 16; ++r) {
      if (column_of(r, text) != 0) return true;
    }
    return false;
  }

  // Uses the default harness options, so a valid bank file that is chosen here leads on to the
  // target menu.
  program_harness h;
  bool ended = false;
};

TEST_F(send_list, lists_the_bank_files_sorted_in_the_grid) {
  for (const char* name : {"AB.K1", "a.K1", "B.K1", "A.K1", "_X.K1"}) write_bank(name);
  h.tm.dir.write("NOTES.TXT", std::string("not listed"));
  h.check([&] {
    EXPECT_EQ(h.text(2, 55, 22), "╔════════════════════╗");
    EXPECT_EQ(h.text(3, 55, 22), "║     Send           ║");
    EXPECT_EQ(h.text(4, 55, 22), "║     Patch Banks    ║");
    EXPECT_EQ(h.text(5, 55, 22), "╚════════════════════╝");
    const char* expected[] = {"A.K1", "AB.K1", "B.K1", "_X.K1", "a.K1"};
    for (int k = 0; k < 5; ++k) {
      std::string item = expected[k];
      // A cell is 14 characters wide; comparing its full width also catches remains of a longer
      // name.
      item.resize(14, ' ');
      EXPECT_EQ(h.text(list_item_row(k), list_item_column(k), 14), item) << "item " << k + 1;
    }
    EXPECT_EQ(h.text(list_item_row(5), list_item_column(5), 14), std::string(14, ' '));
    EXPECT_EQ(h.attr(list_item_row(0), list_item_column(0)), highlighted_cell);
    EXPECT_EQ(h.attr(list_item_row(1), list_item_column(1)), item_cell);
    EXPECT_EQ(h.p.st.last_index, 4);
    // An entry holds two forms of the name: the text padded to 12 characters for the screen and
    // the sort, and the unpadded name for opening the file.
    EXPECT_EQ(h.p.st.name_table[1], (name_entry{"AB.K1       ", "AB.K1"}));
  });
  h.press(escape_key());
  run_send();
  EXPECT_TRUE(ended);
}

TEST_F(send_list, the_thirty_third_file_stands_in_a_fifth_column_brought_into_view) {
  // Padded to two digits, so that the byte order of the names is their numerical order and F32
  // really is the last.
  for (int n = 0; n < 33; ++n) write_bank("F" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".K1");
  h.check([&] {
    // Eight rows in four columns hold 32 items. Item 24, counted from 0, heads the fourth column
    // at 14 + 3 * 14 = 56, and F32 would head a fifth that is not yet in view.
    EXPECT_EQ(column_of(9, "F24.K1"), list_item_column(24));
    EXPECT_FALSE(listed_anywhere("F32.K1"));
  });
  h.press(special_key(scan::end));
  h.check([&] {
    // The column is searched for, since the position after scrolling is not what list_item_column
    // gives. list_current_item counts from 1, hence 33.
    const int column = column_of(9, "F32.K1");
    ASSERT_NE(column, 0);
    EXPECT_EQ(h.attr(9, column), highlighted_cell);
    EXPECT_EQ(h.p.st.list_current_item, 33);
  });
  h.press(escape_key());
  run_send();
}

// A chosen name that is no bank file: the message for 2 seconds, then the
// list again with the light bar on that name.
struct rejected_case {
  const char* name;
  bool directory;
  const char* first_line;
};

class send_list_rejects : public send_list, public ::testing::WithParamInterface<rejected_case> {};

TEST_P(send_list_rejects, shows_the_message_for_two_seconds_and_the_list_again) {
  const rejected_case& c = GetParam();
  write_bank("A.K1");
  if (c.directory) {
    std::filesystem::create_directory(h.tm.dir.path() / c.name);
  } else {
    h.tm.dir.write(c.name, std::string("Just some text, no System Exclusive"));
  }
  screen_watch first_line(h, 16, 5, 28);
  screen_watch second_line(h, 17, 5, 28);
  h.check([&] {
    EXPECT_EQ(h.text(list_item_row(1), list_item_column(1), 12),
              std::string(c.name) + std::string(12 - std::strlen(c.name), ' '));
  });
  h.press(special_key(scan::down)).enter();
  h.check([&] {
    EXPECT_NEAR(first_line.shown_for(c.first_line), 2.0, 0.05);
    EXPECT_NEAR(second_line.shown_for("  System Exclusive File     "), 2.0, 0.05);
    EXPECT_FALSE(h.p.kit.is_open(message_window));
    EXPECT_TRUE(h.p.kit.is_open(file_list_window));
    EXPECT_EQ(h.attr(list_item_row(1), list_item_column(1)), highlighted_cell);
    EXPECT_EQ(h.attr(list_item_row(0), list_item_column(0)), item_cell);
    EXPECT_EQ(h.p.st.message_text, "");
    EXPECT_FALSE(h.p.m.files().is_open(1));
  });
  h.press(escape_key());
  run_send();
  EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(names, send_list_rejects,
                         ::testing::Values(rejected_case{"x.K1", true, "  x.K1 is Not a K1          "},
                                           rejected_case{"JUNK.K1", false, "  JUNK.K1 is Not a K1       "}));

TEST_F(send_list, a_second_send_keeps_the_list_until_it_is_stale) {
  write_bank("A.K1");
  h.press(escape_key());
  run_send();
  write_bank("NEW.K1");
  // The file is on the disk by now; its absence shows that the second send used the list gathered
  // by the first.
  h.check([&] { EXPECT_FALSE(listed_anywhere("NEW.K1")); });
  h.press(escape_key());
  run_send();
  EXPECT_TRUE(ended);

  h.p.st.list_stale_flag = true_flag;  // as saving a bank does
  h.check([&] { EXPECT_EQ(column_of(list_item_row(1), "NEW.K1"), list_item_column(1)); });
  h.press(escape_key());
  run_send();
}

const std::string no_files = "No K1 System Exclusive Files Found...";
const std::string extension_hint = "Sysex files must have 'K1' as extension.";

TEST_F(send_list, an_empty_directory_shows_two_red_lines_and_ends_at_once) {
  run_send();
  EXPECT_TRUE(ended);
  // No key is queued, and none may be waited for: the flow returns by itself and leaves its window
  // open with the two lines.
  EXPECT_EQ(h.user_waits(), 0);
  EXPECT_EQ(h.text(11, 23, 37), no_files);
  EXPECT_EQ(h.text(12, 21, 40), extension_hint);
  EXPECT_EQ(h.attr(11, 23), 4);
  // The hint is 40 characters from column 21, so column 60 is its last one; the colour must reach
  // that far.
  EXPECT_EQ(h.attr(12, 60), 4);
  EXPECT_TRUE(h.p.kit.is_open(file_list_window));
  EXPECT_FALSE(h.p.kit.is_open(message_window));
  EXPECT_EQ(h.p.st.message_text, "");

  // Not searched again: a bank file made meanwhile does not appear.
  write_bank("LATE.K1");
  run_send();
  EXPECT_TRUE(ended);
  EXPECT_EQ(h.text(11, 23, 37), no_files);
}

class send_list_leaves : public send_list, public ::testing::WithParamInterface<key_event> {};

TEST_P(send_list_leaves, closing_the_list_without_a_check) {
  write_bank("A.K1");
  h.press(GetParam());
  run_send();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(h.p.kit.is_open(file_list_window));
  EXPECT_FALSE(is_set(h.p.st.send_active_flag));
  // Still empty because no name was chosen.
  EXPECT_EQ(h.p.st.current_file_name, "");
}

// Escape with Caps Lock on has a trap of its own, trap_escape_caps, so it is tried separately.
INSTANTIATE_TEST_SUITE_P(keys, send_list_leaves,
                         ::testing::Values(escape_key(), function_key(10), escape_key(shift_bits::caps_lock)));

TEST_F(send_list, only_f10_and_escape_are_trapped_and_f1_does_nothing) {
  write_bank("A.K1");
  write_bank("B.K1");
  int help_shown = 0;
  // Traps that the Send flow must turn off are turned on beforehand, F1 with a handler that
  // counts. Otherwise the test would pass even if the flow left the traps as it found them.
  h.p.m.keys.bind_trap(trap_f1, [&] { ++help_shown; });
  h.p.m.keys.trap_on(trap_f1);
  for (int n = trap_home; n <= trap_up; ++n) h.p.m.keys.trap_on(n);
  h.check([&] {
    for (int n = 1; n <= 22; ++n) {
      const bool expected = n == trap_f10 || n == trap_escape || n == trap_escape_caps;
      EXPECT_EQ(h.p.m.keys.trap_is_on(n), expected) << "trap " << n;
    }
  });
  h.press(function_key(1));
  // The light bar must move by exactly one item, which also shows that the F1 before it was
  // swallowed without disturbing the list.
  h.press(special_key(scan::down));
  h.check([&] {
    EXPECT_EQ(help_shown, 0);
    EXPECT_TRUE(h.p.kit.is_open(file_list_window));
    EXPECT_EQ(h.attr(list_item_row(1), list_item_column(1)), highlighted_cell);
    EXPECT_EQ(h.text(3, 55, 22), "║     Send           ║");
  });
  h.press(escape_key());
  run_send();
  EXPECT_TRUE(ended);
}

TEST_F(send_list, more_files_than_the_table_keeps_the_first_in_order_and_says_how_many_not) {
  // Written from 299 down, so the first 257 files made are N299 to N043. A table that simply kept
  // the first files it met in that order would hold the wrong ones.
  for (int n = 299; n >= 0; --n) {
    std::string number = std::to_string(n);
    write_bank("N" + std::string(3 - number.size(), '0') + number + ".K1");
  }
  screen_watch first_line(h, 16, 5, 28);
  screen_watch second_line(h, 17, 5, 28);
  h.check([&] {
    EXPECT_NEAR(first_line.shown_for("  Too Many Files Found...   "), 2.0, 0.05);
    EXPECT_NEAR(second_line.shown_for("  43 Files Not Listed       "), 2.0, 0.05);
    // The last index is 256, so the table holds 257 entries and 300 - 257 = 43 files are left out.
    EXPECT_EQ(h.p.st.last_index, 256);
    ASSERT_EQ(h.p.st.name_table.size(), 257u);
    EXPECT_EQ(h.p.st.name_table[0].text, "N000.K1     ");
    EXPECT_EQ(h.p.st.name_table[256].text, "N256.K1     ");
    EXPECT_EQ(h.p.st.files_left_out, 43);
    EXPECT_FALSE(h.p.kit.is_open(message_window));
  });
  h.press(special_key(scan::end));
  h.check([&] {
    EXPECT_TRUE(listed_anywhere("N256.K1"));
    EXPECT_FALSE(listed_anywhere("N257.K1"));
  });
  h.press(escape_key());
  run_send();
}

// Names made in a shuffled order, with blanks, full stops and characters
// outside ASCII, two that show alike and a subdirectory: the table holds
// the first 257 of the whole sorted list, and the rest are counted.
TEST_F(send_list, the_table_keeps_the_first_names_of_the_whole_sort_whatever_the_order_on_disk) {
  const std::vector<std::string> pieces = {"A", "B", "a", "_", "-", " ", ".", "9", "\xc3\xa9", "\xe6\x97\xa5"};
  // A fixed seed makes the same names in each run, so a failure can be repeated.
  std::mt19937 random(43);
  // Two names that show alike, early in the order.
  std::vector<std::string> disk_names = {" \xe6\x97\xa5.k1", " \xe6\x9c\xac.k1"};
  while (disk_names.size() < 600) {
    std::string stem;
    const size_t length = 2 + random() % 8;
    for (size_t k = 0; k < length; ++k) stem += pieces[random() % pieces.size()];
    const std::string name = stem + (random() % 2 ? ".K1" : ".k1");
    // Duplicates are dropped, as writing a name twice would leave fewer than 600 entries on the
    // disk and upset the count of those left out.
    if (std::find(disk_names.begin(), disk_names.end(), name) == disk_names.end()) disk_names.push_back(name);
  }
  std::shuffle(disk_names.begin(), disk_names.end(), random);
  for (const std::string& name : disk_names) {
    // After the shuffle the first name is an arbitrary one; it becomes the subdirectory, which
    // must be listed and counted like the files.
    if (name == disk_names.front()) {
      std::filesystem::create_directory(h.tm.dir.path() / name);
    } else {
      write_bank(name);
    }
  }
  std::vector<name_entry> all;
  for (const std::string& name : disk_names) {
    std::string text = name_on_screen(name);
    // Short texts are padded before sorting, as in the table, because the padding takes part in
    // the comparison. Longer ones are not cut.
    if (text.size() < 12) text.resize(12, ' ');
    all.push_back({text, name});
  }
  std::sort(all.begin(), all.end(), [](const name_entry& a, const name_entry& b) {
    // Equal texts are ordered by their disk names. Without this second key the expected order of
    // names that show alike would be undefined.
    return a.text != b.text ? a.text < b.text : a.disk_name < b.disk_name;
  });
  const auto alike = std::adjacent_find(all.begin(), all.end(),
                                        [](const name_entry& a, const name_entry& b) { return a.text == b.text; });
  // Guards the test's own data. With no such pair, adjacent_find returns the end, index 600, and
  // this fails; an index below 256 puts both names of the pair within entries 0 to 256.
  ASSERT_LT(alike - all.begin(), 256) << "two names that show alike, inside the table";
  h.check([&] {
    EXPECT_EQ(h.p.st.files_left_out, 600 - 257);
    EXPECT_EQ(h.p.st.last_index, 256);
    ASSERT_EQ(h.p.st.name_table.size(), 257u);
    EXPECT_EQ(h.p.st.name_table, std::vector<name_entry>(all.begin(), all.begin() + 257));
  });
  h.press(escape_key());
  run_send();
}

TEST_F(send_list, a_vanished_file_is_reported_for_two_seconds_and_the_list_gathered_again) {
  write_bank("GONE.K1");
  write_bank("KEEP.K1");
  screen_watch message(h, 16, 5, 28);
  // Removed once the list is on the screen and before Enter, so the name is still offered but can
  // no longer be opened. "GONE.K1" sorts first and is under the light bar.
  h.check([&] { std::filesystem::remove(h.tm.dir.path() / "GONE.K1"); });
  h.enter();
  h.check([&] {
    EXPECT_NEAR(message.shown_for("GONE.K1 Not Found!          "), 2.0, 0.05);
    EXPECT_FALSE(h.p.kit.is_open(message_window));
    EXPECT_EQ(h.p.st.message_text, "");
    EXPECT_EQ(h.p.st.last_index, 0);
    EXPECT_EQ(column_of(list_item_row(0), "KEEP.K1"), list_item_column(0));
    EXPECT_FALSE(listed_anywhere("GONE.K1"));
  });
  h.press(escape_key());
  // The main menu loop's part: the handler says where the program goes on.
  h.run([this](program& p) {
    try {
      send_menu(p);
    } catch (const dos_error& e) {
      // The list is entered again only if the handler names it as the place to resume. This second
      // call is outside the try block, so another dos_error would leave the run.
      if (global_error_handler(p, e) == resume_point::send_menu) send_menu(p);
    }
    ended = true;
  });
  EXPECT_TRUE(ended);
}

TEST_F(send_list, a_message_the_main_menu_showed_is_not_shown_again) {
  write_bank("A.K1");
  // Puts the program in the state after a save: the message is on the screen and its text is still
  // set. The flow has to close the box and clear the text, not show it a second time.
  h.p.st.message_text = "    Write Successful...";
  h.p.st.message_box_bottom_row = 17;
  show_message_box(h.p);
  const double start = h.tm.clock.now();
  h.check([&] {
    // Showing the message again would take 2 seconds, so half a second separates the two outcomes.
    EXPECT_LT(h.tm.clock.now() - start, 0.5);
    EXPECT_FALSE(h.p.kit.is_open(message_window));
    EXPECT_EQ(h.p.st.message_text, "");
  });
  h.press(escape_key());
  run_send();
}

TEST_F(send_list, a_long_name_is_listed_by_its_first_fourteen_characters_and_kept_whole) {
  write_bank("LONG-BANK-NAME.K1");
  h.check([&] { EXPECT_EQ(h.text(list_item_row(0), list_item_column(0), 14), "LONG-BANK-NAME"); });
  h.enter();
  h.check([&] {
    // The cell shows the first 14 characters and the info box the last 12, but the file is opened
    // by its full name of 17; a name taken from the cell would not be found.
    EXPECT_EQ(h.p.st.current_file_name, "LONG-BANK-NAME.K1");
    EXPECT_EQ(h.text(3, 55, 22), "║  File: BANK-NAME.K1║");
  });
  h.press(special_key(scan::end)).enter();  // Quit in the target menu
  run_send();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace k1::testing
