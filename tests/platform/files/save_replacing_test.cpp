#include <gtest/gtest.h>

#include <cerrno>

#include "files_fixture.h"
#include "platform/files/unfinished_saves.h"

namespace k1::testing {
namespace {

// The banks share six bytes and then differ in content and length, 8 against 10, so a mix of the
// two matches neither.
const std::vector<uint8_t> old_bank = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
const std::vector<uint8_t> new_bank = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x20, 0x55, 0xF7};

TEST_F(files_test, a_save_creates_the_file_and_leaves_nothing_beside_it) {
  fs.save_replacing("piano.K1", new_bank);
  EXPECT_EQ(dir.read("piano.K1"), new_bank);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"piano.K1"});
}

TEST_F(files_test, a_save_replaces_the_file_that_differs_only_in_case) {
  dir.write("PIANO.K1", old_bank);
  fs.save_replacing("piano.K1", new_bank);
  EXPECT_EQ(dir.read("PIANO.K1"), new_bank);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"PIANO.K1"});
}

TEST_F(files_test, a_replaced_file_keeps_its_permissions) {
  const auto path = dir.write("PIANO.K1", old_bank);
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  fs.save_replacing("piano.k1", new_bank);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

TEST_F(files_test, a_read_only_file_is_not_replaced) {
  const auto path = dir.write("PIANO.K1", old_bank);
  std::filesystem::permissions(path, std::filesystem::perms(0444));
  // Renaming over a file needs write permission on the directory, not on the file, so the refusal
  // with 70 takes a check of the old file itself.
  EXPECT_EQ(dos_number_of([&] { fs.save_replacing("piano.k1", new_bank); }), 70);
  EXPECT_EQ(dir.read("PIANO.K1"), old_bank);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"PIANO.K1"});
}

struct failed_save_case {
  const char* operation;
  int err;
  int number;
  friend std::ostream& operator<<(std::ostream& out, const failed_save_case& c) {
    return out << c.operation << " errno " << c.err;
  }
};

class failed_save : public files_test, public ::testing::WithParamInterface<failed_save_case> {};

TEST_P(failed_save, keeps_the_old_file_and_removes_the_temporary_one) {
  dir.write("PIANO.K1", old_bank);
  inject(GetParam().operation, GetParam().err);
  EXPECT_EQ(dos_number_of([&] { fs.save_replacing("piano.k1", new_bank); }), GetParam().number);
  EXPECT_EQ(dir.read("PIANO.K1"), old_bank);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"PIANO.K1"});
}

INSTANTIATE_TEST_SUITE_P(cases, failed_save,
                         ::testing::Values(failed_save_case{"create", ENOSPC, 61},
                                           failed_save_case{"write", ENOSPC, 61}, failed_save_case{"write", EIO, 57},
                                           failed_save_case{"rename", EIO, 57},
                                           failed_save_case{"rename", EACCES, 70}));

// What lies on disk while a save is under way: its temporary file, which
// no bank pattern matches, no search returns, and a crash handler removes.
TEST_F(files_test, the_temporary_file_is_hidden_from_searches_and_noted_for_crashes) {
  dir.write("PIANO.K1", old_bank);
  std::vector<std::string> during;
  std::vector<dir_entry> searched;
  fs.set_fault_hook([&](const std::string& op, const std::filesystem::path&) {
    // Other steps get 0 and go on, so the hook does its work with the temporary file and the old
    // bank both on disk. The temporary file is already gone when the save then fails, and the save
    // must still report EIO as 57.
    if (op != "rename") return 0;
    during = names_on_disk();
    searched = fs.search("*", true);
    remove_unfinished_saves();  // as a handler for a fatal signal would
    return EIO;                 // and the save never finishes
  });
  EXPECT_EQ(dos_number_of([&] { fs.save_replacing("piano.k1", new_bank); }), 57);

  ASSERT_EQ(during.size(), 2u);
  const std::string temp = during[0] == "PIANO.K1" ? during[1] : during[0];
  EXPECT_FALSE(wildcard_match("*.k1", temp)) << temp;
  EXPECT_TRUE(is_unfinished_save_name(temp)) << temp;
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_EQ(searched[0].name, "PIANO.K1");
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"PIANO.K1"});
  EXPECT_EQ(dir.read("PIANO.K1"), old_bank);
}

TEST_F(files_test, only_noted_temporary_files_are_removed_after_a_crash) {
  const auto noted = dir.write(".a.k1save-abcdef", std::string("x"));
  const auto forgotten = dir.write(".b.k1save-abcdef", std::string("y"));
  const int slot = note_unfinished_save(noted);
  const int other = note_unfinished_save(forgotten);
  ASSERT_GE(slot, 0);
  ASSERT_GE(other, 0);
  forget_unfinished_save(other);
  remove_unfinished_saves();
  // Frees the slot for later saves, since the list outlives this test.
  forget_unfinished_save(slot);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{".b.k1save-abcdef"});
}

TEST_F(files_test, a_long_target_name_still_gets_a_temporary_file) {
  // 243 bytes, which leaves 12 of the 255 that Linux file systems commonly allow for whatever the
  // temporary name adds.
  const std::string name = std::string(240, 'b') + ".k1";
  fs.save_replacing(name, new_bank);
  EXPECT_EQ(dir.read(name), new_bank);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{name});
}

TEST_F(files_test, remove_deletes_the_file_found_without_regard_to_case) {
  dir.write("K1FILES.$$$", std::string("x"));
  dir.write("keep.k1", std::string("y"));
  fs.remove("k1files.$$$");
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"keep.k1"});
}

}  // namespace
}  // namespace k1::testing
