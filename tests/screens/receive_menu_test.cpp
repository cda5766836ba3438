#include "screens/receive_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/k1_messages.h"
#include "harness/program_harness.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

class receive_menu_test : public ::testing::Test {
 protected:
  void SetUp() override { h.prepare(); }

  // Moves the highlight from the first item down to `item` and chooses it.
  void choose(int item) {
    // Item 1 needs no Down and item 9, Quit Receive, needs eight. The count holds because a pass
    // starts on the first item.
    for (int i = 1; i < item; ++i) h.press(special_key(scan::down));
    h.enter();
  }
  void run_menu_flow() {
    h.run([this](program& p) {
      receive_menu(p);
      // Stays false when the script runs out with the menu still open, which is how the tests tell
      // staying from leaving.
      returned = true;
    });
  }
  // Picks the block requests out of everything the K1 received, in order of arrival. The function
  // code is the fourth byte, so shorter messages are passed over before it is read.
  std::vector<std::vector<uint8_t>> requests() {
    std::vector<std::vector<uint8_t>> seen;
    for (const auto& message : h.k1()->received_messages())
      if (message.size() > 3 && message[3] == sysex::function_block_request) seen.push_back(message);
    return seen;
  }

  program_harness h;
  bool returned = false;
};

struct kind_case {
  int item;
  const char* label;
  int16_t memory_byte;
  int16_t bank_start_number;
  flag all_data;
  // In the order they must be sent; All Data takes three requests, the other kinds one.
  std::vector<uint8_t> banks_requested;
  size_t file_length;
};

class receive_kind_test : public receive_menu_test, public ::testing::WithParamInterface<kind_case> {};

TEST_P(receive_kind_test, sets_the_bank_kind_and_asks_the_k1_for_it) {
  const kind_case& c = GetParam();
  choose(c.item);
  h.check([&] {
    const std::string prompt = std::string("  Enter ") + c.label + " File Name :";
    EXPECT_EQ(h.text(22, 2, int(prompt.size())), prompt);
  });
  h.type("bank").enter();
  run_menu_flow();

  EXPECT_TRUE(returned);
  const auto seen = requests();
  ASSERT_EQ(seen.size(), c.banks_requested.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto expected = block_request(0, uint8_t(c.memory_byte), c.banks_requested[i]);
    EXPECT_EQ(seen[i], std::vector<uint8_t>(expected.begin(), expected.end())) << "request " << i;
  }
  const auto saved = h.tm.dir.read("bank.K1");
  ASSERT_EQ(saved.size(), c.file_length);
  EXPECT_EQ(saved[6], uint8_t(c.memory_byte));
  EXPECT_EQ(saved[7], uint8_t(c.all_data ? 0 : c.bank_start_number));
  EXPECT_FALSE(h.p.kit.is_open(3));
}

INSTANTIATE_TEST_SUITE_P(
    items, receive_kind_test,
    ::testing::Values(kind_case{1, "All Data Internal", 0, 0, true_flag, {0x00, 0x20, 0x40}, all_data_file_length},
                      kind_case{2, "Single 'I' Internal", 0, 0, false_flag, {0x00}, single_file_length},
                      kind_case{3, "Single 'i' Internal", 0, 32, false_flag, {0x20}, single_file_length},
                      kind_case{4, "All Data External", 1, 0, true_flag, {0x00, 0x20, 0x40}, all_data_file_length},
                      kind_case{5, "Single 'I' External", 1, 0, false_flag, {0x00}, single_file_length},
                      kind_case{6, "Single 'i' External", 1, 32, false_flag, {0x20}, single_file_length},
                      kind_case{7, "Multi Internal", 0, 64, false_flag, {0x40}, multi_file_length},
                      kind_case{8, "Multi External", 1, 64, false_flag, {0x40}, multi_file_length}),
    [](const auto& case_info) { return "item_" + std::to_string(case_info.param.item); });

TEST_F(receive_menu_test, draws_its_header_and_nine_items_in_the_taller_bottom_window) {
  // Put there so that the empty text in the check shows the menu cleared it.
  h.p.st.message_text = "old message";
  h.check([&] {
    EXPECT_EQ(h.text(2, 55, 22), "╔════════════════════╗");
    EXPECT_EQ(h.text(3, 55, 22), "║     Receive        ║");
    EXPECT_EQ(h.text(4, 55, 22), "║     Patch Banks    ║");
    EXPECT_EQ(h.text(5, 55, 22), "╚════════════════════╝");
    EXPECT_EQ(h.attr(3, 60), attribute_of(14, 0));
    EXPECT_EQ(h.p.st.message_text, "");
    EXPECT_FALSE(h.p.kit.is_open(2));
    EXPECT_TRUE(h.p.kit.is_open(3));
    // Three rows of three items, filled column by column.
    const std::vector<std::vector<const char*>> rows = {
        {"All Data Internal", "All Data External", "Multi Internal"},
        {"Single 'I' Internal", "Single 'E' External", "Multi External"},
        {"Single 'i' Internal", "Single 'e' External", "Quit Receive"}};
    for (int r = 0; r < 3; ++r) {
      // Carries the last column found, so that the items of a row must appear from left to right.
      size_t previous = 0;
      for (const char* item : rows[r]) {
        const size_t at = h.row(21 + r).find(item);
        EXPECT_NE(at, std::string::npos) << item << " on row " << 21 + r << ": " << h.row(21 + r);
        // A missing item gives the largest size_t, which as the previous position would fail the
        // rest of the row too.
        if (at == std::string::npos) continue;
        EXPECT_GT(at, previous) << item;
        previous = at;
      }
    }
    // Window 3 spans rows 19 to 25, two rows taller than the main menu bar.
    EXPECT_EQ(h.attr(19, 40), 49);
    // Rows 19 and 25 are the window's edges and row 18 lies just outside, so the three checks fix
    // its height.
    EXPECT_EQ(h.attr(25, 40), 49);
    EXPECT_NE(h.attr(18, 40), 49);
  });
  run_menu_flow();
  EXPECT_FALSE(returned);
}

TEST_F(receive_menu_test, escape_and_f10_do_not_leave_the_menu) {
  // Both traps are switched on beforehand; the check then proves that the menu turned them off.
  h.p.m.keys.trap_on(10);
  h.p.m.keys.trap_on(21);
  h.press(escape_key()).press(function_key(10)).press(function_key(1)).press(escape_key(shift_bits::caps_lock));
  h.check([&] {
    EXPECT_TRUE(h.p.kit.is_open(3));
    EXPECT_FALSE(h.p.m.keys.trap_is_on(10));
    EXPECT_FALSE(h.p.m.keys.trap_is_on(21));
  });
  run_menu_flow();
  EXPECT_FALSE(returned);
  EXPECT_TRUE(requests().empty());
}

TEST_F(receive_menu_test, quit_receive_closes_the_window_and_ends_the_send_flow_state) {
  // Set first, so that leaving by Quit Receive is seen to clear it.
  h.p.st.send_active_flag = true_flag;
  choose(9);
  run_menu_flow();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(h.p.kit.is_open(3));
  EXPECT_FALSE(is_set(h.p.st.send_active_flag));
  EXPECT_TRUE(requests().empty());
}

TEST_F(receive_menu_test, every_pass_starts_on_the_first_item) {
  const auto prompt_names = [&](const std::string& label) {
    const std::string prompt = "  Enter " + label + " File Name :";
    EXPECT_EQ(h.text(22, 2, int(prompt.size())), prompt);
  };
  choose(3);
  h.check([&] { prompt_names("Single 'i' Internal"); });
  h.enter();  // an empty name ends the pass
  run_menu_flow();
  ASSERT_TRUE(returned);

  returned = false;
  h.enter();
  h.check([&] { prompt_names("All Data Internal"); });
  h.enter();
  run_menu_flow();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace k1::testing
