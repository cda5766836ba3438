// The bank file check: which files are bank files, the file info box and
// the bank viewer, without an interface (so only the view is offered).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/bank_check.h"
#include "screens/send_menu.h"
#include "screens/send_screens.h"
#include "shell/screen.h"

namespace k1::testing {
namespace {

// Leaves out the interface card, so a viewed file leads to no target menu and a single Enter
// finishes the flow. The harness is a member, so each test starts with its own one, while the
// loops inside a test share its screen and program state.
class bank_check : public ::testing::Test {
 protected:
  bank_check() {
    h.prepare();
    h.p.st.message_text.clear();  // the probe's report, shown by the main menu
  }
  // Lists the one file, chooses it and lets the check view it.
  void view(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The Enter is queued before the run and answers the file list, so this file must be the first
    // entry there; one that sorts before it would be chosen instead. The flag ended turns true
    // once send_menu returns, and an exception leaves it false.
    h.tm.dir.write(name, bytes);
    h.enter();
    ended = false;
    h.run([this](program& p) {
      send_menu(p);
      ended = true;
    });
  }
  // Skips the list and its keys: the name goes straight into current_file_name, where
  // check_bank_file finds it. The viewer and boxes are therefore drawn on whatever the screen held
  // before.
  void check_only(const std::string& name, const std::vector<uint8_t>& bytes) {
    h.tm.dir.write(name, bytes);
    h.run([&](program& p) {
      p.st.current_file_name = name;
      check_bank_file(p);
    });
  }
  // The list draws its "Send" box at this same place, so the test needs the label and not just the
  // frame. The 9 counts screen columns, not the bytes of the UTF-8 text.
  bool info_box_drawn() const { return h.text(3, 55, 9) == "║  File: "; }

  program_harness h{harness_options{.card = false}};
  bool ended = false;
};

// Two corners and 59 bars give 61 columns, the width of the viewer from column 11 to column 71. A
// bar takes several bytes in UTF-8, so it is appended as a string and cannot be a char.
std::string frame_line(const char* left, const char* right) {
  std::string s = left;
  for (int i = 0; i < 59; ++i) s += "═";
  return s + right;
}

// The top frame line with the small bank box joined to it at column 33.
std::string all_data_top_line() {
  std::string s = "╔";
  // Columns 12 to 70 are the 59 places between the corners. The small box is 19 columns wide, so
  // its sides meet the frame at 33 and at 33 + 18 = 51.
  for (int column = 12; column <= 70; ++column) s += column == 33 || column == 51 ? "╩" : "═";
  return s + "╗";
}

// One file and what the screen must show for it. first_names is the tag of the 32 names the viewer
// opens with: for All Data that is 'A', the first of its three blocks, so names taken from block B
// or M would fail.
struct kind_case {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* kind_row;
  char first_names;
  bool all_data;
};

// bank_check already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class bank_check_kinds : public bank_check, public ::testing::WithParamInterface<kind_case> {};

TEST_P(bank_check_kinds, shows_the_kind_and_the_first_32_names_in_column_order) {
  const kind_case& c = GetParam();
  view("BANK.K1", c.bytes);
  EXPECT_TRUE(ended);
  EXPECT_EQ(h.text(2, 55, 22), "╔════════════════════╗");
  EXPECT_EQ(h.text(3, 55, 22), "║  File: BANK.K1     ║");
  EXPECT_EQ(h.text(4, 55, 22), c.kind_row);
  EXPECT_EQ(h.text(5, 55, 22), "╚════════════════════╝");

  EXPECT_EQ(h.text(7, 11, 61), c.all_data ? all_data_top_line() : frame_line("╔", "╗"));
  expect_viewer_names(h, c.first_names);
  EXPECT_EQ(h.text(16, 11, 61), frame_line("╠", "╣"));
  EXPECT_EQ(h.text(17, 11, 61), "║    BANK A         BANK B         BANK C         BANK D    ║");
  EXPECT_EQ(h.text(18, 11, 61), frame_line("╚", "╝"));
  EXPECT_EQ(h.attr(8, 11), 14);
  // Only All Data gets the small box above the viewer. For the other kinds its place must still
  // hold the background, in characters and in attribute.
  if (c.all_data) {
    EXPECT_EQ(h.text(5, 33, 19), "╔═════════════════╗");
    EXPECT_EQ(h.p.st.viewer_page, 2);
  } else {
    EXPECT_EQ(h.text(5, 33, 19), "░░░░░░░░░░░░░░░░░░░");
    EXPECT_EQ(h.attr(6, 33), attribute_of(0, 1));
  }

  // No interface: viewed only, nothing left open, nothing to report.
  EXPECT_FALSE(h.p.kit.is_open(file_list_window));
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
  EXPECT_FALSE(h.p.kit.is_open(message_window));
  EXPECT_FALSE(h.p.m.files().is_open(1));
  EXPECT_EQ(h.p.st.message_text, "");
  EXPECT_EQ(h.p.st.all_data_flag, c.all_data ? true_flag : false_flag);
}

INSTANTIATE_TEST_SUITE_P(
    kinds, bank_check_kinds,
    ::testing::Values(kind_case{"single I", single_file(0x00, 0x00), "║  Single 'I' Bank   ║", 'S', false},
                      kind_case{"single i", single_file(0x00, 0x20), "║  Single 'i' Bank   ║", 'S', false},
                      kind_case{"single E", single_file(0x01, 0x00), "║  Single 'E' Bank   ║", 'S', false},
                      kind_case{"single e", single_file(0x01, 0x20), "║  Single 'e' Bank   ║", 'S', false},
                      kind_case{"multi internal", multi_file(0x00), "║  Multi - Internal  ║", 'M', false},
                      kind_case{"multi external", multi_file(0x01), "║  Multi - External  ║", 'M', false},
                      kind_case{"all data internal", all_data_file(0x00), "║  AllData Internal  ║", 'A', true},
                      kind_case{"all data external", all_data_file(0x01), "║  AllData External  ║", 'A', true}));

TEST_F(bank_check, an_all_data_file_names_its_bank_in_the_small_box) {
  view("ALL.K1", all_data_file(0x01));
  // The box describes the first block: memory 0x01 gives the E, and bank 0x00 keeps it a capital.
  EXPECT_EQ(h.text(6, 33, 19), "║  Single E Bank  ║");
  // All 96 names are read: the second Single bank from 2833, the Multi from 5658.
  EXPECT_EQ(h.p.st.patch_name_table[33], patch_name('B', 1));
  // The table is used from index 1 and the blocks follow each other: Single names at 1 to 32 and
  // 33 to 64, Multi names at 65 to 96. Checking both ends of a block shows a wrong start offset as
  // well as a wrong record size, 88 bytes for Single and 76 for Multi.
  EXPECT_EQ(h.p.st.patch_name_table[64], patch_name('B', 32));
  EXPECT_EQ(h.p.st.patch_name_table[65], patch_name('M', 1));
  EXPECT_EQ(h.p.st.patch_name_table[96], patch_name('M', 32));
}

struct bank_file_case {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* kind_row;  // nullptr: not a bank file
};

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Used here to shorten; a length beyond the end would append zero bytes instead.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// Works on a copy, so the cases can alter the same kind of file independently. The index is not
// checked and must lie inside the file.
std::vector<uint8_t> changed(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// Keeps a valid 8-byte header for a Single bank and fills the rest with F7. With lengths 8092 and
// 2826, the file has the right size and the right last block byte, so a check of header, size and
// end alone would accept it.
std::vector<uint8_t> f7_filled(size_t length) {
  std::vector<uint8_t> bytes = cut(all_data_file(0x00), 8);
  bytes.resize(length, 0xF7);
  return bytes;
}

// The bank byte also sets the record size, so the order changes the length: 0x00, 0x40, 0x20 still
// gives 2825 + 2441 + 2825 + 1 = 8092 bytes, and only the order of the headers tells it from real
// All Data.
std::vector<uint8_t> all_data_in_order(uint8_t first, uint8_t second, uint8_t third) {
  std::vector<uint8_t> bytes;
  for (uint8_t bank : {first, second, third}) bytes = joined(bytes, block(0x00, bank, 'A'));
  bytes.push_back(0x20);
  return bytes;
}

const bank_file_case bank_file_cases[] = {
    {"a single bank", single_file(0x00, 0x00), "║  Single 'I' Bank   ║"},
    {"a single bank without its trailing byte", block(0x00, 0x00, 'S'), "║  Single 'I' Bank   ║"},
    {"a multi bank with real-time bytes inside",
     [] {
       std::vector<uint8_t> bytes = multi_file(0x01);
       bytes.insert(bytes.begin() + 2000, 0xFE);
       bytes.insert(bytes.begin() + 3, 0xF8);
       return bytes;
     }(),
     "║  Multi - External  ║"},
    {"all data", all_data_file(0x00), "║  AllData Internal  ║"},
    {"all data without its trailing byte", cut(all_data_file(0x01), 8091), "║  AllData External  ║"},
    // The inner blocks' headers are stored as the K1 sent them.
    {"all data with inner blocks of another memory", changed(changed(all_data_file(0x00), 2831, 0x01), 5656, 0x01),
     "║  AllData Internal  ║"},
    {"all data with an inner block of another channel", changed(all_data_file(0x00), 2827, 0x05),
     "║  AllData Internal  ║"},
    {"a single bank with another block appended", joined(block(0x00, 0x00, 'S'), single_file(0x00, 0x20)), nullptr},
    {"a single bank and two bytes more", joined(single_file(0x00, 0x00), {0x00}), nullptr},
    {"a single bank cut short", cut(single_file(0x00, 0x00), 2000), nullptr},
    {"all data cut short", cut(all_data_file(0x00), 8050), nullptr},
    {"all data one byte too long", joined(all_data_file(0x00), {0x00}), nullptr},
    {"all data in another order", all_data_in_order(0x00, 0x40, 0x20), nullptr},
    {"two single banks and a multi bank of the first", all_data_in_order(0x00, 0x00, 0x40), nullptr},
    {"a multi bank first", all_data_in_order(0x40, 0x20, 0x40), nullptr},
    {"a header and an F7", cut(single_file(0x00, 0x00), 9), nullptr},
    {"a single bank padded to 8000 bytes",
     [] {
       std::vector<uint8_t> bytes = single_file(0x00, 0x00);
       bytes.resize(8000, 0x00);
       return bytes;
     }(),
     nullptr},
    {"an all data file full of F7", f7_filled(8092), nullptr},
    {"a single bank file full of F7", f7_filled(2826), nullptr},
    {"a status byte in a record", changed(single_file(0x00, 0x00), 100, 0x90), nullptr},
    {"another channel", changed(single_file(0x00, 0x00), 2, 0x05), nullptr},
    {"no memory of the K1", changed(single_file(0x00, 0x00), 6, 0x02), nullptr},
    {"no bank of the K1", changed(single_file(0x00, 0x00), 7, 0x10), nullptr},
    {"another function", changed(single_file(0x00, 0x00), 3, 0x20), nullptr},
};

// Exactly one bank, or the three blocks of All Data, then at most one
// byte: anything else is no bank file, shown as none and never sent.
TEST_F(bank_check, only_exactly_one_bank_is_a_bank_file) {
  for (const bank_file_case& c : bank_file_cases) {
    program_harness run{harness_options{.card = false}};
    run.prepare();
    run.p.st.message_text.clear();
    run.tm.dir.write("SIZE.K1", c.bytes);
    run.run([](program& p) {
      p.st.current_file_name = "SIZE.K1";
      check_bank_file(p);
    });
    if (c.kind_row != nullptr) {
      EXPECT_EQ(run.text(4, 55, 22), c.kind_row) << c.what;
      EXPECT_EQ(run.p.st.message_text, "") << c.what;
      EXPECT_EQ(run.p.st.all_data_flag,
                std::string(c.kind_row).find("AllData") != std::string::npos ? true_flag : false_flag)
          << c.what;
    } else {
      EXPECT_EQ(run.p.st.message_text, "  SIZE.K1 is Not a K1         System Exclusive File") << c.what;
      EXPECT_NE(run.text(3, 55, 9), "║  File: ") << c.what;
      EXPECT_NE(run.text(17, 11, 11), "║    BANK A") << c.what;
    }
    EXPECT_FALSE(run.p.m.files().is_open(1)) << c.what;
  }
}

TEST_F(bank_check, real_time_bytes_in_a_file_are_no_part_of_its_names) {
  std::vector<uint8_t> bytes = single_file(0x00, 0x20);
  // Offset 98 is two characters into the second name, which starts at 8 + 88 = 96. If the byte
  // were kept, that name and the ones after it would be shifted by one.
  bytes.insert(bytes.begin() + 8 + 88 + 2, 0xF8);  // inside the second name
  bytes.insert(bytes.begin() + 5, 0xFE);
  view("RT.K1", bytes);
  EXPECT_EQ(h.text(4, 55, 22), "║  Single 'i' Bank   ║");
  expect_viewer_names(h, 'S');
}

struct rejection_case {
  const char* name;
  const char* message;
  const char* box_first_row;  // the message box's 28 columns
};

TEST_F(bank_check, a_file_without_f0_40_gets_the_message_and_nothing_drawn) {
  const rejection_case cases[] = {
      {"X.K1", "  X.K1 is Not a K1            System Exclusive File", "  X.K1 is Not a K1          "},
      {"GARBAGE.K1", "  GARBAGE.K1 is Not a K1      System Exclusive File", "  GARBAGE.K1 is Not a K1    "},
      {"FOURTEENCHR.K1", "  FOURTEENCHR.K1 is Not a K1  System Exclusive File", "  FOURTEENCHR.K1 is Not a K1"},
      // A longer name keeps its last 14 characters, so " is Not a K1"
      // stays whole on the box's first row.
      {"FIFTEEN-CHAR.K1", "  IFTEEN-CHAR.K1 is Not a K1  System Exclusive File", "  IFTEEN-CHAR.K1 is Not a K1"},
      {"ABCDEFGHIJKLMNOPQ.K1", "  GHIJKLMNOPQ.K1 is Not a K1  System Exclusive File", "  GHIJKLMNOPQ.K1 is Not a K1"},
  };
  for (const rejection_case& c : cases) {
    // The file has an F7 near its end, but starts with 41 42 in place of F0 40.
    check_only(c.name, std::vector<uint8_t>{0x41, 0x42, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00, 0xF7, 0x00});
    EXPECT_EQ(h.p.st.message_text, c.message) << c.name;
    EXPECT_FALSE(info_box_drawn()) << c.name;
    EXPECT_FALSE(h.p.m.files().is_open(1)) << c.name;
    // As the Send list shows it.
    h.run([](program& p) {
      // The message has no line break: it is padded so that the second line starts at character
      // 29, where the 28-column box wraps. Two blanks, a 14-character name and the 12 characters
      // of " is Not a K1" fill the first row exactly. With the bottom border on row 18, the text
      // stands on 16 and 17.
      p.st.message_box_bottom_row = 18;
      show_message_box(p);
    });
    EXPECT_EQ(h.text(16, 5, 28), c.box_first_row) << c.name;
    EXPECT_EQ(h.text(17, 5, 28), "  System Exclusive File     ") << c.name;
    // Closed so that the next name's box is opened afresh.
    h.run([](program& p) { p.kit.close_window(message_window); });
  }
}

TEST_F(bank_check, a_missing_file_fails_with_not_found_before_anything_is_drawn) {
  // Stays 0 if nothing is thrown, which then fails the comparison below. The exception is caught
  // inside the run, so the harness does not see it.
  int error = 0;
  h.run([&](program& p) {
    p.st.current_file_name = "NOWHERE.K1";
    try {
      check_bank_file(p);
    } catch (const dos_error& e) {
      error = e.number();
    }
  });
  EXPECT_EQ(error, dos_errors::file_not_found);
  EXPECT_FALSE(info_box_drawn());
}

TEST_F(bank_check, the_info_box_shows_the_last_twelve_characters_of_the_name) {
  const std::pair<const char*, const char*> cases[] = {
      {"A.K1", "║  File: A.K1        ║"},
      {"ABCDEFGHI.K1", "║  File: ABCDEFGHI.K1║"},
      {"LONGER-NAME-1.K1", "║  File: ER-NAME-1.K1║"},
  };
  // Twelve characters fill the space between the label and the frame. "LONGER-NAME-1.K1" has 16,
  // so the first four go and "ER-NAME-1.K1" remains; the extension thus stays visible.
  for (const auto& [name, row] : cases) {
    check_only(name, single_file(0x00, 0x00));
    EXPECT_EQ(h.text(3, 55, 22), row) << name;
  }
}

TEST_F(bank_check, control_bytes_in_names_show_their_glyphs) {
  std::vector<uint8_t> bytes = single_file(0x00, 0x00);
  const std::string first = std::string(
      "\x01"
      "AB\x0D"
      "CDEFGH",
      10);
  std::copy(first.begin(), first.end(), bytes.begin() + 8);
  view("CTRL.K1", bytes);
  EXPECT_EQ(h.tm.m.screen.at(8, 14).ch, 0x01);
  EXPECT_EQ(h.tm.m.screen.at(8, 17).ch, 0x0D);
  EXPECT_EQ(h.text(8, 14, 10), "☺AB♪CDEFGH");
}

}  // namespace
}  // namespace k1::testing
