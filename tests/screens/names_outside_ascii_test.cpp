// Names outside ASCII: CP437 text on the screen and in every rule the
// screens apply (the 7-character cut, the padding, the order), UTF-8 on
// the disk, and each listed name's own bytes kept, so that a name the
// screen can only show with "?" still opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "screens/receive_menu.h"
#include "screens/send_menu.h"
#include "screens/send_screens.h"
#include "shell/screen.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

class names_outside_ascii : public ::testing::Test {
 protected:
  names_outside_ascii() {
    h.prepare();
    h.p.st.message_text.clear();
  }
  // File name entry as the receive menu leaves it: window 3 open.
  void run_entry() {
    h.run([](program& p) {
      p.kit.open_window(1, 19, 80, 25, 137, 49, "", p.st.menu_save_area, 3);
      file_name_entry(p, bank_kinds[1]);  // Single 'I' Internal
    });
  }
  void run_send() {
    h.run([](program& p) { send_menu(p); });
  }
  std::set<std::string> names_on_disk() const {
    const std::vector<std::string> names = h.tm.dir.names();
    return {names.begin(), names.end()};
  }
  // A list item as the screen shows it, in UTF-8: the name padded to 14.
  static std::string list_item(const std::string& utf8_name, int characters) {
    return utf8_name + std::string(size_t(14 - characters), ' ');
  }

  program_harness h;
};

struct typed_name_case {
  const char* what;
  const char* typed;    // CP437, a byte per key
  const char* shown;    // CP437: the program's current file name
  const char* on_disk;  // UTF-8
  friend std::ostream& operator<<(std::ostream& out, const typed_name_case& c) { return out << c.what; }
};

class typed_name : public names_outside_ascii, public ::testing::WithParamInterface<typed_name_case> {};

TEST_P(typed_name, is_saved_in_utf8_and_cut_by_characters) {
  const typed_name_case& c = GetParam();
  h.type(c.typed).enter();
  run_entry();
  EXPECT_EQ(h.p.st.current_file_name, c.shown) << c.what;
  EXPECT_EQ(names_on_disk(), std::set<std::string>{c.on_disk}) << c.what;
  EXPECT_EQ(h.tm.dir.read(c.on_disk).size(), size_t(single_file_length)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    names, typed_name,
    ::testing::Values(typed_name_case{"café", "caf\x82", "caf\x82.K1", "café.K1"},
                      typed_name_case{"nine é, cut to seven", "\x82\x82\x82\x82\x82\x82\x82\x82\x82",
                                      "\x82\x82\x82\x82\x82\x82\x82.K1", "ééééééé.K1"},
                      typed_name_case{"Grüße, its own extension",
                                      "Gr\x81\xe1"
                                      "e.syx",
                                      "Gr\x81\xe1"
                                      "e.syx",
                                      "Grüße.syx"},
                      typed_name_case{"box and money signs", "\x9b\x9c\xc9\xcd", "\x9b\x9c\xc9\xcd.K1", "¢£╔═.K1"}));

TEST_F(names_outside_ascii, a_typed_name_finds_the_utf8_file_and_asks_before_replacing_it) {
  const std::vector<uint8_t> old_bank = single_file(0x00, 0x00, 'O');
  h.tm.dir.write("café.K1", old_bank);
  h.type("caf\x82").enter();
  h.check([&] {
    const std::string question = "  café.K1 already exists on file... Overwrite it? (Y/N) ";
    EXPECT_EQ(h.text(22, 2, 56), question);
  });
  h.type("y").enter();
  run_entry();
  EXPECT_EQ(names_on_disk(), std::set<std::string>{"café.K1"});
  EXPECT_NE(h.tm.dir.read("café.K1"), old_bank);
}

// The order is CP437's: ü (129) before ä (132), though UTF-8 has them the
// other way round; ASCII comes first as ever.
TEST_F(names_outside_ascii, the_send_list_shows_cp437_names_sorted_and_padded_by_characters) {
  for (const char* name : {"ärger.k1", "café.k1", "ü.k1", "zz.k1"}) h.tm.dir.write(name, single_file(0x00, 0x00));
  h.check([&] {
    const std::vector<std::pair<std::string, int>> expected = {
        {"café.k1", 7}, {"zz.k1", 5}, {"ü.k1", 4}, {"ärger.k1", 8}};
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(h.text(list_item_row(int(k)), list_item_column(int(k)), 14),
                list_item(expected[k].first, expected[k].second))
          << "item " << k + 1;
    }
  });
  h.press(escape_key());
  run_send();
}

struct odd_name_case {
  const char* what;
  const char* on_disk;
  const char* shown;  // UTF-8, as the screen reads back
  int characters;
  friend std::ostream& operator<<(std::ostream& out, const odd_name_case& c) { return out << c.what; }
};

class odd_name : public names_outside_ascii, public ::testing::WithParamInterface<odd_name_case> {};

// Listed, chosen, viewed and sent, whatever the screen can make of it.
TEST_P(odd_name, is_listed_as_well_as_cp437_allows_and_still_opens_and_is_sent) {
  const odd_name_case& c = GetParam();
  const std::vector<uint8_t> bank = single_file(0x00, 0x00);
  h.tm.dir.write(c.on_disk, bank);
  h.check([&] {
    EXPECT_EQ(h.text(list_item_row(0), list_item_column(0), 14), list_item(c.shown, c.characters)) << c.what;
  });
  h.enter();  // the file
  h.check([&] {
    std::string file_row = "║  File: " + std::string(c.shown);
    EXPECT_EQ(h.text(3, 55, 9 + c.characters), file_row) << c.what;
    expect_viewer_names(h, 'S');
  });
  h.enter();  // the target menu's preset: the file's own bank
  run_send();
  const auto& got = h.k1()->received_messages();
  ASSERT_EQ(got.size(), 1u) << c.what;
  EXPECT_EQ(got[0], std::vector<uint8_t>(bank.begin(), bank.end() - 1)) << c.what;
  EXPECT_EQ(h.tm.dir.read(c.on_disk), bank);
}

INSTANTIATE_TEST_SUITE_P(names, odd_name,
                         ::testing::Values(odd_name_case{"CP437 characters in UTF-8", "café.k1", "café.k1", 7},
                                           odd_name_case{"a byte that is not UTF-8", "caf\xff.k1", "caf?.k1", 7},
                                           odd_name_case{"a sequence cut short", "ab\xc3.k1", "ab?.k1", 6},
                                           odd_name_case{"characters CP437 has not", "日本.k1", "??.k1", 5}));

// Two names the screen shows alike are still two files: each choice opens
// its own.
TEST_F(names_outside_ascii, names_shown_alike_each_open_their_own_file) {
  h.tm.dir.write("x\xfe.k1", single_file(0x00, 0x00));
  h.tm.dir.write("x\xff.k1", multi_file(0x00));
  h.check([&] {
    EXPECT_EQ(h.text(list_item_row(0), list_item_column(0), 14), list_item("x?.k1", 5));
    EXPECT_EQ(h.text(list_item_row(1), list_item_column(1), 14), list_item("x?.k1", 5));
  });
  h.press(special_key(scan::down)).enter();  // the second: x\xff.k1, the Multi bank
  h.check([&] { EXPECT_NE(h.text(8, 11, 61).find("M-Patch-01"), std::string::npos) << h.text(8, 11, 61); });
  h.press(escape_key());
  run_send();
}

}  // namespace
}  // namespace k1::testing
