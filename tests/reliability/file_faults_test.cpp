// What the user sees when the disk or the directory fails a receive or a
// listing, run from the main menu: the message, where the program goes on,
// and the files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "reliability/reliability_rig.h"
#include "screens/send_screens.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

constexpr int single_internal = 2;
const std::vector<uint8_t> old_bank = single_file(0x00, 0x00, 'O');

struct save_fault {
  const char* name;
  const char* operation;
  int err;
  std::string message;
};

void PrintTo(const save_fault& c, std::ostream* os) { *os << c.name; }

class failed_save : public ::testing::TestWithParam<save_fault> {};

// The dump came in whole; saving it over the old bank fails part-way.
TEST_P(failed_save, keeps_the_old_bank_byte_for_byte_and_leaves_no_temporary_file) {
  const save_fault& c = GetParam();
  reliability_rig r;
  r.h.tm.dir.write("BANK.K1", old_bank);
  r.fail_files(c.operation, c.err);
  r.receive(single_internal, "bank", true).check([&] { expect_reported_at_main_menu(r, c.message, 17); });
  r.run();
  EXPECT_EQ(r.k1.received_messages().size(), 1u) << "the bank was asked for";
  EXPECT_EQ(r.file("BANK.K1"), old_bank);
  EXPECT_EQ(r.names_on_disk(), std::vector<std::string>{"BANK.K1"});
  EXPECT_TRUE(r.h.p.mpu.installed());
}

INSTANTIATE_TEST_SUITE_P(
    faults, failed_save,
    ::testing::Values(save_fault{"disk_full", "write", ENOSPC, "Disk Full... No More Space!"},
                      save_fault{"quota_used_up", "write", EDQUOT, "Disk Full... No More Space!"},
                      save_fault{"no_room_for_the_new_file", "create", ENOSPC, "Disk Full... No More Space!"},
                      save_fault{"device_error_replacing_the_old_file", "rename", EIO, "Device I/O Error"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct exit_offer_case {
  const char* name;
  const char* operation;  // "" for a real condition the case sets up
  int err;
  const char* typed;
  std::string message;
  bool asks_the_k1;  // the failure comes after the dump
};

void PrintTo(const exit_offer_case& c, std::ostream* os) { *os << c.name; }

class exit_offer : public ::testing::TestWithParam<exit_offer_case> {};

// Failures the program has no message of its own for: the driver is
// released and the exit dialog shows above the failure's name. Cancel
// brings the interface back, and the next receive works.
TEST_P(exit_offer, names_the_failure_and_cancel_leads_back_to_a_working_main_menu) {
  const exit_offer_case& c = GetParam();
  reliability_rig r;
  r.h.tm.dir.write("BANK.K1", old_bank);
  fs::create_directory(r.h.tm.dir.path() / "SOUNDS.K1");
  if (*c.operation) r.fail_files(c.operation, c.err);
  const auto before = r.names_on_disk();

  r.receive(single_internal, c.typed, std::string(c.typed) == "bank").check([&] {
    EXPECT_TRUE(r.exit_dialog_shown()) << r.h.row(3);
    EXPECT_EQ(r.message_box_text(), reliability_rig::as_boxed(c.message, 17));
    EXPECT_FALSE(r.h.p.mpu.installed());
    EXPECT_FALSE(r.h.p.m.files().is_open(1));
  });
  r.h.press(special_key(scan::right)).enter();  // Cancel
  r.check([&] {
    expect_reported_at_main_menu(r, c.message, 17);
    EXPECT_TRUE(r.h.p.mpu.installed());
    EXPECT_EQ(r.file("BANK.K1"), old_bank);
    EXPECT_EQ(r.names_on_disk(), before);
    EXPECT_EQ(r.k1.received_messages().size(), c.asks_the_k1 ? 1u : 0u);
    r.h.tm.files.set_fault_hook(nullptr);  // the user mends it
  });
  r.receive(single_internal, "bank", true).check([&] {
    EXPECT_EQ(r.h.p.st.message_text, "");
    EXPECT_TRUE(r.main_menu_shown());
  });
  r.run();
  const auto saved = r.file("BANK.K1");
  ASSERT_EQ(saved.size(), size_t(single_file_length));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end() - 2), r.k1.bank(0, 0x00));
  EXPECT_TRUE(fs::is_directory(r.h.tm.dir.path() / "SOUNDS.K1"));
  EXPECT_TRUE(fs::is_empty(r.h.tm.dir.path() / "SOUNDS.K1"));
  EXPECT_TRUE(r.leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    faults, exit_offer,
    ::testing::Values(
        // Creating the new file beside the old one is what a write-protected
        // directory refuses.
        exit_offer_case{"read_only_directory", "create", EACCES, "bank", "Permission Denied", true},
        exit_offer_case{"read_only_file_system", "create", EROFS, "bank", "Permission Denied", true},
        exit_offer_case{"name_of_a_directory", "", 0, "sounds", "Path/File Access Error", false},
        exit_offer_case{"name_of_a_directory_with_its_extension", "", 0, "SOUNDS.K1", "Path/File Access Error", false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A command changing the bank holds its lock past the five seconds the
// save waits: the save takes the path of a file the system will not give,
// and the bank stays as the command leaves it.
TEST(locked_bank, a_receive_over_a_bank_a_command_holds_fails_as_path_file_access_after_five_seconds) {
  reliability_rig r;
  r.h.tm.dir.write("BANK.K1", old_bank);
  const int lock = ::open((r.h.tm.dir.path() / ".BANK.K1.k1lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const double started = r.h.tm.clock.now();
  r.receive(single_internal, "bank", true).check([&] {
    EXPECT_TRUE(r.exit_dialog_shown()) << r.h.row(3);
    EXPECT_EQ(r.message_box_text(), reliability_rig::as_boxed("Path/File Access Error", 17));
    EXPECT_GE(r.h.tm.clock.now() - started, 5.0);
  });
  r.h.press(special_key(scan::right)).enter();  // Cancel
  r.check([&] { ::close(lock); });
  r.receive(single_internal, "bank", true).check([&] { EXPECT_EQ(r.h.p.st.message_text, ""); });
  r.run();
  const auto saved = r.file("BANK.K1");
  ASSERT_EQ(saved.size(), size_t(single_file_length));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end() - 2), r.k1.bank(0, 0x00));
}

// ---- saving under a name that is a link ----

// The user keeps banks elsewhere and links them in: a receive over the
// link asks about the link's name and leaves the link, the bank going into
// the file it points to.
TEST(linked_bank, a_receive_over_a_link_keeps_the_link_and_replaces_the_file_it_points_to) {
  reliability_rig r;
  fs::create_directory(r.h.tm.dir.path() / "store");
  r.h.tm.dir.write("store/piano.k1", old_bank);
  fs::create_symlink("store/piano.k1", r.h.tm.dir.path() / "BANK.K1");
  r.receive(single_internal, "bank", true).check([&] {
    EXPECT_EQ(r.h.p.st.message_text, "");
    EXPECT_TRUE(r.main_menu_shown());
  });
  r.run();
  EXPECT_EQ(fs::read_symlink(r.h.tm.dir.path() / "BANK.K1"), "store/piano.k1");
  const auto saved = r.file("store/piano.k1");
  ASSERT_EQ(saved.size(), size_t(single_file_length));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end() - 2), r.k1.bank(0, 0x00));
  EXPECT_TRUE(r.leftovers().empty());
}

struct link_refusal {
  const char* name;
  void (*set_up)(const fs::path& dir);  // makes BANK.K1 a link
  std::string message;
  bool offers_exit;        // a message outside the handler's table
  bool asks_to_overwrite;  // the name stands for a file that is there
  bool asks_the_k1;        // the failure comes with the save, after the dump
};

void PrintTo(const link_refusal& c, std::ostream* os) { *os << c.name; }

class refused_link : public ::testing::TestWithParam<link_refusal> {};

TEST_P(refused_link, is_reported_and_nothing_is_written_through_it) {
  const link_refusal& c = GetParam();
  reliability_rig r;
  r.h.tm.dir.write("other.k1", old_bank);
  c.set_up(r.h.tm.dir.path());
  const auto before = r.names_on_disk();
  const auto link_text = fs::read_symlink(r.h.tm.dir.path() / "BANK.K1");

  r.receive(single_internal, "bank", c.asks_to_overwrite).check([&] {
    EXPECT_EQ(r.exit_dialog_shown(), c.offers_exit);
    EXPECT_EQ(r.message_box_text(), reliability_rig::as_boxed(c.message, 17));
  });
  r.run();
  EXPECT_EQ(r.k1.received_messages().size(), c.asks_the_k1 ? 1u : 0u);
  EXPECT_EQ(r.names_on_disk(), before);
  EXPECT_EQ(fs::read_symlink(r.h.tm.dir.path() / "BANK.K1"), link_text);
  EXPECT_EQ(r.file("other.k1"), old_bank);
  EXPECT_TRUE(r.leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(names, refused_link,
                         ::testing::Values(link_refusal{"planted_by_another_user",
                                                        [](const fs::path& d) {
                                                          fs::create_symlink("other.k1", d / "BANK.K1");
                                                          // Run as root: lchown stands in for another user's link.
                                                          ASSERT_EQ(::lchown((d / "BANK.K1").c_str(), 12345, 12345), 0);
                                                        },
                                                        "Permission Denied", true, true, true},
                                           link_refusal{"dangling_into_a_missing_directory",
                                                        [](const fs::path& d) {
                                                          fs::create_symlink("gone/bank.k1", d / "BANK.K1");
                                                        },
                                                        "Path Not Found", false, false, true},
                                           link_refusal{"to_a_directory",
                                                        [](const fs::path& d) {
                                                          fs::create_directory(d / "sounds");
                                                          fs::create_symlink("sounds", d / "BANK.K1");
                                                        },
                                                        "Path/File Access Error", true, false, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---- the directory listing ----

std::string listing_area_row(const reliability_rig& r, int row) { return r.h.text(row, 12, 59); }

TEST(directory_faults, five_thousand_entries_keep_the_lowest_lines_and_say_how_many_are_not_shown) {
  reliability_rig r;
  for (int i = 1; i <= 5000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.K1", i);
    std::FILE* f = std::fopen((r.h.tm.dir.path() / name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  r.directory("").check([&] {
    EXPECT_TRUE(r.main_menu_shown());
    EXPECT_FALSE(r.h.p.kit.is_open(2));
    EXPECT_EQ(r.h.p.st.kept_line_count, 257);
    // The first page, sorted: F0001 onwards after the summary lines.
    EXPECT_NE(listing_area_row(r, 9).find("F0001"), std::string::npos) << listing_area_row(r, 9);
  });
  r.h.press(special_key(scan::end));
  r.check([&] {
    EXPECT_NE(listing_area_row(r, 16).find("... 4746 more lines not shown"), std::string::npos)
        << listing_area_row(r, 16);
    EXPECT_NE(listing_area_row(r, 15).find("F0254"), std::string::npos) << listing_area_row(r, 15);
    EXPECT_TRUE(r.main_menu_shown());
    EXPECT_TRUE(r.leftovers().empty());
  });
  r.run();
  EXPECT_EQ(r.names_on_disk().size(), 5000u);
  EXPECT_EQ(r.h.p.st.name_table.size(), 257u);
}

// The listing of a missing directory holds only its own report, which
// stays unseen like any single kept line: the user sees an empty listing
// under the directory's name, and no box.
TEST(directory_faults, a_missing_directory_lists_nothing_and_leaves_nothing_behind) {
  reliability_rig r;
  r.directory("nodir/*.*").check([&] {
    EXPECT_TRUE(r.main_menu_shown());
    EXPECT_FALSE(r.h.p.kit.is_open(2));
    EXPECT_EQ(r.h.p.st.kept_line_count, 1);
    EXPECT_EQ(r.h.p.st.name_table[0].text.substr(0, 14), "Path Not Found");
    for (int row = 8; row <= 17; ++row) EXPECT_EQ(listing_area_row(r, row), std::string(59, ' ')) << row;
    EXPECT_TRUE(r.h.p.st.directory_path_text.ends_with("/nodir")) << r.h.p.st.directory_path_text;
    EXPECT_TRUE(r.leftovers().empty());
  });
  r.run();
  EXPECT_TRUE(r.names_on_disk().empty());
}

TEST(directory_faults, a_full_disk_while_listing_is_reported_and_leaves_no_listing_file) {
  reliability_rig r;
  r.h.tm.dir.write("BANK.K1", old_bank);
  r.fail_files("write", ENOSPC);
  r.directory("*.*").check([&] { expect_reported_at_main_menu(r, "Disk Full... No More Space!", 17); });
  r.run();
  EXPECT_EQ(r.names_on_disk(), std::vector<std::string>{"BANK.K1"});
  EXPECT_EQ(r.file("BANK.K1"), old_bank);
}

}  // namespace
}  // namespace k1::testing
