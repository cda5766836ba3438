// The receive as the screens run it: the kind it is given goes to the K1,
// a bank received is saved under the name it is given, a failure leaves
// its message and the old file; the bottom bar is closed either way.
#include "screens/bank_reception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "harness/program_harness.h"
#include "platform/files/dos_error.h"
#include "shell/screen.h"

namespace k1::testing {
namespace {

const std::vector<uint8_t> old_bank = {'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'};

class bank_reception : public ::testing::Test {
 protected:
  explicit bank_reception(harness_options options = {}) : h(options) {
    h.prepare();
    h.p.st.message_text.clear();
    h.p.st.current_file_name = "piano.K1";
    h.tm.dir.write("piano.K1", old_bank);
  }
  // As the file name entry leaves things: the bottom bar open.
  void receive() {
    h.run([this](program& p) {
      p.kit.open_window(1, 19, 80, 25, 137, 49, "", p.st.menu_save_area, bottom_window);
      receive_chosen_bank(p, kind, "piano.K1");
    });
  }

  program_harness h;
  const bank_kind& kind = bank_kinds[2];  // Single 'i' Internal
};

TEST_F(bank_reception, saves_the_bank_asked_for_over_the_old_file) {
  receive();
  const auto saved = h.tm.dir.read("piano.K1");
  ASSERT_EQ(saved.size(), size_t(single_file_length));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end() - 2), h.k1()->bank(0x00, 0x20));
  EXPECT_EQ(saved[7], 0x20);
  EXPECT_EQ(h.p.st.message_text, "");
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
}

TEST_F(bank_reception, a_failure_leaves_its_message_and_the_old_file) {
  h.k1()->set_record(0x00, 32 + 11, [&] {
    auto record = h.k1()->record(0x00, 32 + 11);
    record.back() ^= 0x01;
    return record;
  }());
  receive();
  EXPECT_EQ(h.tm.dir.read("piano.K1"), old_bank);
  EXPECT_EQ(h.p.st.message_text, " Bad data: B-4! Not saved");
  EXPECT_EQ(h.p.st.message_box_bottom_row, 17);
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
}

TEST_F(bank_reception, a_failing_save_reports_through_the_error_handler_and_keeps_the_old_file) {
  h.tm.files.set_fault_hook(
      [](const std::string& operation, const std::filesystem::path&) { return operation == "write" ? ENOSPC : 0; });
  int error = 0;
  h.run([&](program& p) {
    try {
      receive_chosen_bank(p, kind, "piano.K1");
    } catch (const dos_error& e) {
      error = e.number();
    }
  });
  EXPECT_EQ(error, dos_errors::disk_full);
  EXPECT_EQ(h.tm.dir.read("piano.K1"), old_bank);
}

class bank_reception_without_interface : public bank_reception {
 protected:
  bank_reception_without_interface() : bank_reception(harness_options{.card = false}) {}
};

TEST_F(bank_reception_without_interface, sends_nothing_and_saves_nothing) {
  h.p.st.send_active_flag = true_flag;
  receive();
  EXPECT_EQ(h.tm.dir.read("piano.K1"), old_bank);
  EXPECT_EQ(h.p.st.message_text, "     MPU-401 not found!");
  EXPECT_EQ(h.p.st.message_box_bottom_row, 17);
  EXPECT_EQ(h.p.st.send_active_flag, false_flag);
  EXPECT_FALSE(h.p.kit.is_open(bottom_window));
}

}  // namespace
}  // namespace k1::testing
