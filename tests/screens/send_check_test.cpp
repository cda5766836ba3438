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

class bank_check : public ::testing::Test {
 protected:
  bank_check() {
    h.prepare();
    h.p.st.message_text.clear();  // the probe's report, shown by the main menu
  }
  // Lists the one file, chooses it and lets the check view it.
  void view(const std::string& name, const std::vector<uint8_t>& bytes) {
    h.tm.dir.write(name, bytes);
    h.enter();
    ended = false;
    h.run([this](program& p) {
      send_menu(p);
      ended = true;
    });
  }
  void check_only(const std::string& name, const std::vector<uint8_t>& bytes) {
    h.tm.dir.write(name, bytes);
    h.run([&](program& p) {
      p.st.current_file_name = name;
      check_bank_file(p);
    });
  }
  bool info_box_drawn() const { return h.text(3, 55, 9) == "║  File: "; }

  program_harness h{harness_options{.card = false}};
  bool ended = false;
};

std::string frame_line(const char* left, const char* right) {
  std::string s = left;
  for (int i = 0; i < 59; ++i) s += "═";
  return s + right;
}

// The top frame line with the small bank box joined to it at column 33.
std::string all_data_top_line() {
  std::string s = "╔";
  for (int column = 12; column <= 70; ++column) s += column == 33 || column == 51 ? "╩" : "═";
  return s + "╗";
}

struct kind_case {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* kind_row;
  char first_names;
  bool all_data;
};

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
  EXPECT_EQ(h.text(6, 33, 19), "║  Single E Bank  ║");
  // All 96 names are read: the second Single bank from 2833, the Multi from 5658.
  EXPECT_EQ(h.p.st.patch_name_table[33], patch_name('B', 1));
  EXPECT_EQ(h.p.st.patch_name_table[64], patch_name('B', 32));
  EXPECT_EQ(h.p.st.patch_name_table[65], patch_name('M', 1));
  EXPECT_EQ(h.p.st.patch_name_table[96], patch_name('M', 32));
}

struct length_case {
  size_t length;
  uint8_t byte6;
  uint8_t byte7;
  const char* kind_row;  // nullptr: not a bank file
};

// A bank header F0 40 00 21 00 03 mm bb, a Single bank's records as far as
// they fit, zeros up to the length.
std::vector<uint8_t> file_of_length(size_t length, uint8_t byte6, uint8_t byte7) {
  std::vector<uint8_t> bytes = all_data_file(byte6);
  bytes[7] = byte7;
  bytes.resize(length, 0x00);
  return bytes;
}

const length_case length_cases[] = {
    {8000, 0x00, 0x00, "║  Single 'I' Bank   ║"},
    {8001, 0x00, 0x00, "║  AllData Internal  ║"},
    {8001, 0x01, 0x00, "║  AllData External  ║"},
    {8092, 0x00, 0x00, "║  AllData Internal  ║"},
    {8001, 0x00, 0x20, nullptr},  // too long for a Single bank, not an All Data header
    {8001, 0x00, 0x40, nullptr},
    {8093, 0x00, 0x00, nullptr},  // longer than the All Data area
    {9, 0x00, 0x00, "║  Single 'I' Bank   ║"},
    {8, 0x00, 0x00, nullptr},  // no room for an F7 after the header
    {2826, 0x00, 0x10, nullptr},  // no kind of bank
    {2826, 0x02, 0x00, nullptr},
};

TEST_F(bank_check, the_length_and_the_header_decide_the_kind) {
  for (const length_case& c : length_cases) {
    program_harness run{harness_options{.card = false}};
    run.prepare();
    run.p.st.message_text.clear();
    run.tm.dir.write("SIZE.K1", file_of_length(c.length, c.byte6, c.byte7));
    run.run([](program& p) {
      p.st.current_file_name = "SIZE.K1";
      check_bank_file(p);
    });
    const std::string what = std::to_string(c.length) + " bytes, " + std::to_string(c.byte6) + " " +
                             std::to_string(c.byte7);
    if (c.kind_row != nullptr) {
      EXPECT_EQ(run.text(4, 55, 22), c.kind_row) << what;
      EXPECT_EQ(run.p.st.message_text, "") << what;
    } else {
      EXPECT_EQ(run.p.st.message_text, "  SIZE.K1 is Not a K1         System Exclusive File") << what;
      EXPECT_NE(run.text(3, 55, 9), "║  File: ") << what;
      EXPECT_NE(run.text(17, 11, 11), "║    BANK A") << what;
    }
    EXPECT_EQ(run.p.st.all_data_flag, c.length > 8000 ? true_flag : false_flag) << what;
    EXPECT_FALSE(run.p.m.files().is_open(1)) << what;
  }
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
    check_only(c.name, std::vector<uint8_t>{0x41, 0x42, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00, 0xF7, 0x00});
    EXPECT_EQ(h.p.st.message_text, c.message) << c.name;
    EXPECT_FALSE(info_box_drawn()) << c.name;
    EXPECT_FALSE(h.p.m.files().is_open(1)) << c.name;
    // As the Send list shows it.
    h.run([](program& p) {
      p.st.message_box_bottom_row = 18;
      show_message_box(p);
    });
    EXPECT_EQ(h.text(16, 5, 28), c.box_first_row) << c.name;
    EXPECT_EQ(h.text(17, 5, 28), "  System Exclusive File     ") << c.name;
    h.run([](program& p) { p.kit.close_window(message_window); });
  }
}

TEST_F(bank_check, a_missing_file_fails_with_not_found_before_anything_is_drawn) {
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
  for (const auto& [name, row] : cases) {
    check_only(name, single_file(0x00, 0x00));
    EXPECT_EQ(h.text(3, 55, 22), row) << name;
  }
}

TEST_F(bank_check, names_past_the_end_show_blanks_and_control_bytes_their_glyphs) {
  std::vector<uint8_t> bytes = single_file(0x00, 0x00);
  const std::string first = std::string("\x01" "AB\x0D" "CDEFGH", 10);
  std::copy(first.begin(), first.end(), bytes.begin() + 8);
  bytes.resize(100);  // name 2 at offset 96 has only 4 of its bytes
  view("SHORT.K1", bytes);
  EXPECT_EQ(h.tm.m.screen.at(8, 14).ch, 0x01);
  EXPECT_EQ(h.tm.m.screen.at(8, 17).ch, 0x0D);
  EXPECT_EQ(h.text(8, 14, 10), "☺AB♪CDEFGH");
  EXPECT_EQ(h.text(9, 11, 61), viewer_row("S-Pa      ", std::string(10, ' '), std::string(10, ' '), std::string(10, ' ')));
  EXPECT_EQ(h.text(15, 11, 61), viewer_row(std::string(10, ' '), std::string(10, ' '), std::string(10, ' '), std::string(10, ' ')));
}

}  // namespace
}  // namespace k1::testing
