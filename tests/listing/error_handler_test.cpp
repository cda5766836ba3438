#include "listing/error_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "harness/program_harness.h"
#include "screens/receive_menu.h"
#include "shell/startup.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

class error_handler_test : public ::testing::Test {
 protected:
  void SetUp() override { h.prepare(); }

  // Chooses "  Single 'I' Internal" and types `name`; a failure goes to the
  // handler as it does under the main menu loop.
  void receive_into(const std::string& name) {
    h.press(special_key(scan::down)).enter().type(name).enter();
    run_receive();
  }
  void run_receive() {
    h.run([this](program& p) {
      try {
        receive_menu(p);
      } catch (const dos_error& e) {
        resumed = global_error_handler(p, e);
      }
    });
  }
  void fail_on(const std::string& operation, int err) {
    h.tm.files.set_fault_hook(
        [operation, err](const std::string& op, const fs::path&) { return op == operation ? err : 0; });
  }
  bool any_trap_on() const {
    for (int n = 1; n <= 22; ++n)
      if (h.p.m.keys.trap_is_on(n)) return true;
    return false;
  }
  size_t requests_seen() { return h.k1()->received_messages().size(); }

  program_harness h;
  std::optional<resume_point> resumed;
};

struct error_row {
  const char* name;
  const char* typed;
  const char* operation;  // where the fault is injected; "" for a real failure
  int err;
  const char* message;
  int16_t bottom_row;
  bool requested;  // the failure comes after the K1 was asked for its bank
};

class error_row_test : public error_handler_test, public ::testing::WithParamInterface<error_row> {};

TEST_P(error_row_test, reports_in_the_message_box_and_resumes_at_the_main_menu) {
  const error_row& row = GetParam();
  if (*row.operation) fail_on(row.operation, row.err);
  h.p.m.keys.trap_on(1);
  receive_into(row.typed);

  ASSERT_EQ(resumed, resume_point::main_menu);
  EXPECT_EQ(h.p.st.message_text, row.message);
  EXPECT_EQ(h.p.st.message_box_bottom_row, row.bottom_row);
  const std::string first_word = std::string(row.message).substr(0, std::string(row.message).find(' '));
  EXPECT_EQ(h.text(16, 5, int(first_word.size())), first_word);
  EXPECT_EQ(h.text(row.bottom_row, 4, 1), "╚");
  EXPECT_FALSE(is_set(h.p.st.existence_test_flag));
  EXPECT_FALSE(any_trap_on());
  EXPECT_FALSE(h.p.m.files().is_open(1));
  EXPECT_TRUE(h.p.mpu.installed());
  EXPECT_EQ(requests_seen() > 0, row.requested);
  for (const std::string& name : h.tm.dir.names()) ADD_FAILURE() << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    rows, error_row_test,
    ::testing::Values(error_row{"device_error", "piano", "open", EIO, "Device I/O Error", 17, false},
                      error_row{"drive_not_ready", "piano", "open", ENOMEDIUM, "Disk Not Ready", 17, false},
                      error_row{"invalid_name", "piano", "open", EINVAL, "Bad File Name", 17, false},
                      error_row{"name_too_long", "piano", "open", ENAMETOOLONG, "Bad File Name", 17, false},
                      error_row{"missing_directory", "nodir/piano", "", 0, "Path Not Found", 17, false},
                      error_row{"disk_full_while_saving", "piano", "write", ENOSPC, "Disk Full... No More Space!", 17,
                                true},
                      error_row{"device_error_while_saving", "piano", "create", EIO, "Device I/O Error", 17, true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(error_handler_test, the_main_menu_follows_a_report_with_the_message_shown) {
  fail_on("open", EIO);
  // Receive on the main menu, then "  Single 'I' Internal" and a name.
  h.press(special_key(scan::left)).enter();
  h.press(special_key(scan::down)).enter().type("piano").enter();
  h.check([&] {
    EXPECT_EQ(h.text(3, 55, 22), "║     Library        ║");
    EXPECT_EQ(h.text(16, 5, 16), "Device I/O Error");
    EXPECT_TRUE(h.p.m.keys.trap_is_on(1)) << "the main menu's own traps are back";
  });
  h.run([](program& p) { main_menu_loop(p); });
  EXPECT_EQ(h.k1()->received_messages().size(), 0u);
}

TEST_F(error_handler_test, media_failure_gets_a_two_line_box) {
  EXPECT_EQ(global_error_handler(h.p, dos_error(dos_errors::disk_media_error, "injected")), resume_point::main_menu);
  EXPECT_EQ(h.p.st.message_text, "Disk-media Failure... Try another disk.");
  EXPECT_EQ(h.p.st.message_box_bottom_row, 18);
  EXPECT_EQ(h.text(18, 4, 1), "╚");
  EXPECT_EQ(h.text(16, 5, 10), "Disk-media");
  EXPECT_NE(h.row(17).find("disk."), std::string::npos) << h.row(17);
}

TEST_F(error_handler_test, bad_file_name_ends_the_existence_test_so_a_later_miss_is_an_ordinary_not_found) {
  fail_on("open", EINVAL);
  receive_into("piano");
  ASSERT_EQ(h.p.st.message_text, "Bad File Name");
  EXPECT_FALSE(is_set(h.p.st.existence_test_flag));

  h.p.st.current_file_name = "STRINGS.K1";
  EXPECT_EQ(global_error_handler(h.p, dos_error(dos_errors::file_not_found, "gone")), resume_point::send_menu);
  EXPECT_EQ(h.p.st.message_text, "STRINGS.K1 Not Found!");
  EXPECT_EQ(h.p.st.message_box_bottom_row, 17);
}

TEST_F(error_handler_test, a_long_missing_name_gets_a_box_that_holds_it) {
  h.p.st.current_file_name = "averyveryverylongbankname.K1";
  global_error_handler(h.p, dos_error(dos_errors::file_not_found, "gone"));
  EXPECT_EQ(h.p.st.message_box_bottom_row, 18);
}

TEST_F(error_handler_test, closes_every_open_file_and_ends_a_command_line_send) {
  h.tm.dir.write("A.K1", "a");
  h.tm.dir.write("B.K1", "b");
  h.tm.files.open_input(1, "A.K1");
  h.tm.files.open_input(2, "B.K1");
  h.p.st.command_line_send_flag = true_flag;
  global_error_handler(h.p, dos_error(dos_errors::device_io_error, "injected"));
  EXPECT_FALSE(h.tm.files.is_open(1));
  EXPECT_FALSE(h.tm.files.is_open(2));
  EXPECT_FALSE(is_set(h.p.st.command_line_send_flag));
  EXPECT_NO_THROW(h.tm.files.open_input(1, "A.K1"));
}

TEST_F(error_handler_test,
       a_failure_outside_the_table_names_itself_under_the_exit_dialog_and_cancel_reinstalls_the_driver) {
  fail_on("open", EACCES);
  h.press(special_key(scan::down)).enter().type("piano").enter();
  h.check([&] {
    EXPECT_NE(h.row(3).find("Exit to DOS"), std::string::npos) << h.row(3);
    EXPECT_EQ(h.text(16, 5, 17), "Permission Denied");
    EXPECT_FALSE(h.p.mpu.installed());
  });
  h.press(special_key(scan::right)).enter();
  run_receive();
  ASSERT_EQ(resumed, resume_point::main_menu);
  EXPECT_TRUE(h.p.mpu.installed());
  EXPECT_TRUE(is_set(h.p.st.mpu_present_flag));
  EXPECT_EQ(h.p.st.message_text, "Permission Denied");
  EXPECT_FALSE(is_set(h.p.st.existence_test_flag));
  EXPECT_EQ(requests_seen(), 0u);
}

TEST_F(error_handler_test, exit_under_the_exit_dialog_ends_the_program) {
  fail_on("open", EACCES);
  h.press(special_key(scan::down)).enter().type("piano").enter();
  h.enter();
  const std::optional<int> status = h.run([this](program& p) {
    try {
      receive_menu(p);
    } catch (const dos_error& e) {
      resumed = global_error_handler(p, e);
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(resumed.has_value());
  EXPECT_FALSE(h.p.mpu.installed());
}

struct existence_case {
  const char* name;
  const char* on_disk;  // "" for none
  const char* asked;
  bool exists;
};

class existence_test_case : public error_handler_test, public ::testing::WithParamInterface<existence_case> {};

TEST_P(existence_test_case, tells_whether_the_file_exists_and_leaves_no_file_open) {
  const existence_case& c = GetParam();
  if (*c.on_disk) h.tm.dir.write(c.on_disk, "bank");
  EXPECT_EQ(existence_test(h.p, c.asked), c.exists);
  EXPECT_EQ(is_set(h.p.st.file_found_flag), c.exists);
  EXPECT_FALSE(is_set(h.p.st.existence_test_flag));
  EXPECT_FALSE(h.tm.files.is_open(1));
}

INSTANTIATE_TEST_SUITE_P(names, existence_test_case,
                         ::testing::Values(existence_case{"missing", "", "PIANO.K1", false},
                                           existence_case{"present", "PIANO.K1", "PIANO.K1", true},
                                           existence_case{"other_case", "piano.k1", "PIANO.K1", true},
                                           existence_case{"other_file", "ORGAN.K1", "PIANO.K1", false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(error_handler_test, existence_test_passes_other_failures_on_with_its_flag_cleared) {
  fs::create_directory(h.tm.dir.path() / "BANKS.K1");
  try {
    existence_test(h.p, "BANKS.K1");
    ADD_FAILURE() << "a directory opened as a file";
  } catch (const dos_error& e) {
    EXPECT_EQ(e.number(), dos_errors::path_file_access_error);
  }
  EXPECT_FALSE(is_set(h.p.st.existence_test_flag));
  EXPECT_FALSE(h.tm.files.is_open(1));
}

}  // namespace
}  // namespace k1::testing
