// The target menus after the view, with the interface and the emulated K1:
// their layout and presets, Quit and Escape, View, and what the K1 gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/send_menu.h"
#include "screens/send_screens.h"
#include "shell/screen.h"

namespace k1::testing {
namespace {

// Fixture for one run of send_menu on BANK.K1. A test queues its keys and checks first and calls
// send_file last, since that call runs the program through them. The first Enter picks the file in
// the list; later keys go to the target menu.
class send_target : public ::testing::Test {
 protected:
  send_target() { h.prepare(); }
  // Lists the one file and chooses it; the keys queued before go to the
  // target menu.
  void send_file(const std::vector<uint8_t>& bytes) {
    h.tm.dir.write("BANK.K1", bytes);
    ended = false;
    h.run([this](program& p) {
      send_menu(p);
      ended = true;
    });
  }
  void choose() { h.enter(); }
  void down(int times) {
    for (int i = 0; i < times; ++i) h.press(special_key(scan::down));
  }
  // Down in a one-row menu is Right.
  void right(int times) {
    for (int i = 0; i < times; ++i) h.press(special_key(scan::right));
  }
  // Strips the eight header bytes, the last two being memory and bank, and the closing byte, to
  // match what bank() gives. A Single block of 2825 bytes leaves 2816, which is 32 records of 88.
  // The block must hold at least nine bytes, or the range would run backwards.
  std::vector<uint8_t> records_of(const std::vector<uint8_t>& block) const {
    return {block.begin() + 8, block.end() - 1};
  }

  program_harness h;
  bool ended = false;
};

// Characters of a UTF-8 text: its bytes that do not continue another.
int characters(const std::string& utf8) {
  int n = 0;
  // A continuation byte has 10 as its top two bits, so the mask leaves 0x80 and it is not counted.
  // A box character such as ║ is E2 95 91 and counts once, where size() would give three; text()
  // takes its width in screen cells.
  for (char ch : utf8) n += (uint8_t(ch) & 0xC0) != 0x80;
  return n;
}

// Bottom window interior: column 2, row 22; the item row is 23.
int target_item_column(int menu_column, int width, int item) { return 2 + menu_column + 1 + (item - 1) * width; }

struct preset_case {
  std::vector<uint8_t> bytes;
  int item;
};

TEST_F(send_target, the_single_menu_starts_on_the_files_own_bank) {
  // The preset follows the file's memory and bank: memory 0x01 adds two items and bank 0x20 adds
  // one, so 0x01 with 0x20 gives 1 + 2 + 1 = item 4.
  const preset_case cases[] = {
      {single_file(0x00, 0x00), 1},
      {single_file(0x00, 0x20), 2},
      {single_file(0x01, 0x00), 3},
      {single_file(0x01, 0x20), 4},
  };
  for (const preset_case& c : cases) {
    program_harness run;
    run.prepare();
    run.tm.dir.write("BANK.K1", c.bytes);
    run.enter();
    run.check([&] {
      EXPECT_EQ(run.text(21, 31, 19), "█ ║  Send Data  ║ █");
      EXPECT_EQ(run.text(23, 6, 70), "  'I' Bank      'i' Bank      'E' Bank      'e' Bank        Quit      ");
      for (int item = 1; item <= 5; ++item) {
        // Item 1 is at column 2 + 3 + 1 = 6 and Quit, item 5, at 6 + 4 * 14 = 62. Testing all five
        // shows that no second item is highlighted.
        EXPECT_EQ(run.attr(23, target_item_column(3, 14, item)), item == c.item ? highlighted_cell : item_cell)
            << "item " << item << " for a file preset on " << c.item;
      }
      // Pixels, eight to a cell: x 40 is the left edge of column 6, and 598 lies in column 75, the
      // last cell of Quit. y 178 to 180 lies within row 23.
      EXPECT_EQ(run.tm.m.mouse.x_low, 40);
      EXPECT_EQ(run.tm.m.mouse.x_high, 598);
      EXPECT_EQ(run.tm.m.mouse.y_low, 178);
      EXPECT_EQ(run.tm.m.mouse.y_high, 180);
    });
    run.press(special_key(scan::end)).enter();
    run.run([](program& p) { send_menu(p); });
  }
}

struct menu_case {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* title;  // as it stands on row 21 from column 31
  const char* items;  // row 23 from the first item
  int first_column;
  int x_low;
  int x_high;
};

// send_target already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class send_target_menus : public send_target, public ::testing::WithParamInterface<menu_case> {};

TEST_P(send_target_menus, quit_returns_without_sending_and_without_a_message) {
  const menu_case& c = GetParam();
  h.enter();
  h.check([&] {
    EXPECT_EQ(h.text(21, 31, characters(c.title)), c.title);
    EXPECT_EQ(h.text(23, c.first_column, characters(c.items)), c.items);
    EXPECT_EQ(h.attr(23, c.first_column), highlighted_cell);
    EXPECT_EQ(h.tm.m.mouse.x_low, c.x_low);
    EXPECT_EQ(h.tm.m.mouse.x_high, c.x_high);
    EXPECT_TRUE(is_set(h.p.st.send_active_flag));
  });
  h.press(special_key(scan::end)).enter();
  send_file(c.bytes);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(h.k1()->received_messages().empty());
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
  EXPECT_FALSE(h.p.kit.is_open(message_window));
  EXPECT_FALSE(h.p.kit.is_open(file_list_window));
  EXPECT_FALSE(h.p.m.files().is_open(1));
  EXPECT_EQ(h.p.st.message_text, "");
  EXPECT_FALSE(is_set(h.p.st.send_active_flag));
  EXPECT_EQ(h.text(17, 11, 11), "║    BANK A");  // the viewer stays
}

INSTANTIATE_TEST_SUITE_P(
    menus, send_target_menus,
    ::testing::Values(menu_case{"single", single_file(0x00, 0x00), "█ ║  Send Data  ║ █",
                                "  'I' Bank      'i' Bank      'E' Bank      'e' Bank        Quit      ", 6, 40, 598},
                      menu_case{"multi", multi_file(0x00), "█ ║  Send  Data  ║ █",
                                "    Internal Multi        External Multi         Quit Send        ", 7, 48, 570},
                      menu_case{"all data", all_data_file(0x00), "█ ║  Send  Data  ║ █",
                                "      View           Internal         External         Quit Send    ", 7, 48, 590}));

TEST_F(send_target, escape_clears_the_flag_but_leaves_the_menu_waiting_for_a_choice) {
  h.enter();
  h.press(escape_key());
  h.check([&] {
    EXPECT_FALSE(is_set(h.p.st.send_active_flag));
    EXPECT_TRUE(h.p.kit.is_open(bottom_window));
    EXPECT_EQ(h.text(21, 31, 19), "█ ║  Send Data  ║ █");
  });
  h.enter();  // 'I' Bank, chosen next, is carried out
  send_file(single_file(0x00, 0x00));
  EXPECT_TRUE(ended);
  ASSERT_EQ(h.k1()->received_messages().size(), 1u);
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
}

// Once Escape has cleared the flag, a single View ends the menu although no Quit is queued. With
// the flag still set the menu comes back after View, as the next test shows.
TEST_F(send_target, after_escape_a_view_is_the_all_data_menus_last_choice) {
  h.enter();
  h.press(escape_key());
  h.enter();  // View
  send_file(all_data_file(0x00));
  EXPECT_TRUE(ended);
  EXPECT_EQ(h.text(6, 33, 19), "║  Single i Bank  ║");
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
  EXPECT_TRUE(h.k1()->received_messages().empty());
}

TEST_F(send_target, view_pages_through_the_second_single_bank_the_multi_bank_and_the_first) {
  struct page {
    const char* title;
    char names;
  };
  // Not the order of the file: bank 0x20 comes first, then the Multi bank, then bank 0x00. The
  // file's memory is 0x01, hence the E and e in the titles.
  const page pages[] = {{"║  Single e Bank  ║", 'B'}, {"║    Multi Bank   ║", 'M'}, {"║  Single E Bank  ║", 'A'}};
  h.enter();
  for (const page& pg : pages) {
    h.enter();
    // These checks run after the loop has ended, inside send_file. pg refers to an element of
    // pages, which lives to the end of the test; a copy local to the loop would be gone by then.
    h.check([&] {
      EXPECT_EQ(h.text(6, 33, 19), pg.title);
      expect_viewer_names(h, pg.names);
      EXPECT_TRUE(h.p.kit.is_open(bottom_window));
      EXPECT_EQ(h.attr(23, 7), highlighted_cell);  // the light bar back on View
    });
  }
  h.press(special_key(scan::end)).enter();
  send_file(all_data_file(0x01));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(h.k1()->received_messages().empty());
}

struct send_case {
  const char* what;
  std::vector<uint8_t> bytes;
  int moves;  // Right presses from the preset item
  const char* label;
  uint8_t memory;
  std::vector<uint8_t> banks;  // bank byte of each message as sent
};

class send_target_sends : public send_target, public ::testing::WithParamInterface<send_case> {};

TEST_P(send_target_sends, the_k1_gets_the_file_with_the_chosen_target) {
  const send_case& c = GetParam();
  // Both texts are temporary, so the watches must exist before the run to catch them.
  screen_watch sending_line(h, 23, 2, 78);
  screen_watch message(h, 16, 5, 28);
  h.enter();
  right(c.moves);
  h.enter();
  send_file(c.bytes);
  EXPECT_TRUE(ended);

  std::string centred = std::string("Sending Data as ") + c.label + "...";
  // An odd blank goes to the right. "External 'i' Bank" makes a line of 36 characters with (78 -
  // 36) / 2 = 21 blanks in front; "Multi External" makes 33, with 22 in front and 23 behind.
  centred = std::string((78 - centred.size()) / 2, ' ') + centred;
  centred.resize(78, ' ');
  EXPECT_TRUE(sending_line.showed(centred)) << c.what;
  EXPECT_NEAR(message.shown_for("    Write Successful...     "), 2.0, 0.05) << c.what;

  const auto& got = h.k1()->received_messages();
  ASSERT_EQ(got.size(), c.banks.size()) << c.what;
  // Where the current message starts in the file. For All Data this is 0, 2825 and 5650, which
  // leaves the file's trailing byte outside the messages.
  size_t offset = 0;
  for (size_t m = 0; m < got.size(); ++m) {
    std::vector<uint8_t> expected(c.bytes.begin() + long(offset), c.bytes.begin() + long(offset + got[m].size()));
    expected[6] = c.memory;
    expected[7] = c.banks[m];
    EXPECT_EQ(got[m], expected) << c.what << ", message " << m + 1;
    offset += got[m].size();
  }
  for (size_t m = 0; m < got.size(); ++m) {
    EXPECT_EQ(h.k1()->bank(c.memory, c.banks[m]), records_of(got[m])) << c.what << ", bank " << int(c.banks[m]);
  }
  EXPECT_FALSE(is_set(h.p.st.send_active_flag));
  EXPECT_FALSE(h.p.kit.is_open(file_list_window));
  EXPECT_FALSE(h.p.kit.is_open(message_window));
  EXPECT_FALSE(h.p.m.files().is_open(1));
  EXPECT_EQ(h.p.st.message_text, "");
}

INSTANTIATE_TEST_SUITE_P(
    targets, send_target_sends,
    ::testing::Values(
        send_case{"single I to e", single_file(0x00, 0x00), 3, "External 'i' Bank", 0x01, {0x20}},
        send_case{"single I to E", single_file(0x00, 0x00), 2, "External 'I' Bank", 0x01, {0x00}},
        send_case{"single i back where it came from", single_file(0x00, 0x20), 0, "Internal 'i' Bank", 0x00, {0x20}},
        send_case{"single e back where it came from", single_file(0x01, 0x20), 0, "External 'i' Bank", 0x01, {0x20}},
        send_case{"multi internal to external", multi_file(0x00), 1, "Multi External", 0x01, {0x40}},
        send_case{
            "all data internal to external", all_data_file(0x00), 2, "All-Data External", 0x01, {0x00, 0x20, 0x40}}));

// Nothing but the bank chosen goes out: a file that is more (or less) than
// one bank is refused at the check, and one that changed after it at the
// send.
TEST_F(send_target, a_file_with_another_block_appended_never_reaches_the_k1) {
  // The part appended is a whole Single file, so this file ends just as a proper one does.
  std::vector<uint8_t> bytes = block(0x00, 0x00, 'S');
  const std::vector<uint8_t> appended = single_file(0x00, 0x20);
  bytes.insert(bytes.end(), appended.begin(), appended.end());
  screen_watch message(h, 16, 5, 28);
  h.enter();
  h.press(escape_key());  // the list comes back after the message: leave it
  send_file(bytes);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(message.showed("  BANK.K1 is Not a K1       "));
  EXPECT_TRUE(h.k1()->received_messages().empty());
}

TEST_F(send_target, a_file_cut_short_after_the_check_is_not_sent) {
  h.enter();
  // This runs while the target menu waits, after the file has passed the check, so the send meets
  // other contents under the same name.
  h.check([&] {
    ASSERT_TRUE(h.p.kit.is_open(bottom_window));
    std::vector<uint8_t> cut = single_file(0x00, 0x00);
    // A Single block takes 8 + 32 * 88 + 1 = 2825 bytes, so a file of 2000 ends among the records.
    cut.resize(2000);
    h.tm.dir.write("BANK.K1", cut);
  });
  screen_watch message(h, 16, 5, 28);
  h.enter();  // 'I' Bank
  send_file(single_file(0x00, 0x00));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(h.k1()->received_messages().empty());
  EXPECT_TRUE(message.showed("  BANK.K1 is Not a K1       "));
  EXPECT_FALSE(is_set(h.p.st.send_active_flag));
  EXPECT_FALSE(h.p.m.files().is_open(1));
}

}  // namespace
}  // namespace k1::testing
