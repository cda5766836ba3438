// k1tonquill rename and copy: exactly the bytes of one record change, and
// its checksum is right again.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::record_offset_in_file;

// Runs rename and copy on bank files, reads the files back and compares them byte by byte with
// what was there before. A slot such as i:C-1 is translated into a block, an index and a record
// size, and differing_offsets then shows whether a change stayed inside that record. Refusals are
// tested the same way, by files that come back unchanged: status 2 for a command that cannot be
// meant, status 1 for a record whose checksum is wrong.
struct patch_commands : testing::cli_fixture {};

// The offsets at which two files differ.
std::vector<size_t> differing_offsets(const bytes& a, const bytes& b) {
  std::vector<size_t> out;
  // Compares the common length only, so a file that grew or shrank shows no offset for it; the
  // rename test checks the size separately.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) out.push_back(i);
  }
  return out;
}

// Every record checked by the emulated K1's own rule.
void expect_every_checksum_right(const bytes& bank) {
  const bool all_data = bank.size() > 8000;
  for (int block = 0; block < (all_data ? 3 : 1); ++block) {
    // Byte 7 of a block tells its kind. In All Data the Multi block comes last, after two Single
    // blocks, so stepping by the Single block size reaches all three starts. Records of the two
    // kinds differ in length, and a wrong size would put the checksum in the wrong place.
    const bool multi = bank[size_t(block) * single_block_bytes + 7] == 0x40;
    const int size = multi ? multi_record_size : single_record_size;
    for (int i = 0; i < 32; ++i) {
      const size_t at = record_offset_in_file(block, i, size);
      EXPECT_TRUE(record_checksum_ok({bank.data() + at, size_t(size)})) << block << " " << i;
    }
  }
}

TEST_F(patch_commands, rename_changes_the_name_and_the_checksum_of_one_record_only) {
  struct row {
    const char* what;
    bytes bank;
    const char* slot;
    int block, index, record_size;
  };
  // The numbers must agree with the slot: B-3 is 1 * 8 + 2 = 10, C-1 is 2 * 8 + 0 = 16 and D-8 is
  // 31, while the block counts I, i, M from 0. The first row leaves out the bank letter, which a
  // file with one bank allows.
  for (const row& r : {row{"a Single bank", factory_bank_file(0, 0x00), "B-3", 0, 10, single_record_size},
                       row{"its bank named", factory_bank_file(1, 0x20), "e:D-8", 0, 31, single_record_size},
                       row{"a Multi bank", factory_bank_file(0, 0x40), "M:A-2", 0, 1, multi_record_size},
                       row{"All Data, second bank", factory_all_data_file(0), "i:C-1", 1, 16, single_record_size},
                       row{"All Data, Multi bank", factory_all_data_file(1), "M:D-8", 2, 31, multi_record_size}}) {
    write("bank.k1", r.bank);
    // The new name has ten characters, the full field, and includes a blank and a tilde, the last
    // printable ASCII character.
    const testing::command_result result = run({"rename", "bank.k1", r.slot, "New ~Name!"});
    EXPECT_EQ(result.status, 0) << r.what << result.err;
    EXPECT_EQ(result.out + result.err, "");
    const bytes after = read("bank.k1");
    ASSERT_EQ(after.size(), r.bank.size());
    const size_t at = record_offset_in_file(r.block, r.index, r.record_size);
    EXPECT_EQ(std::string(after.begin() + std::ptrdiff_t(at), after.begin() + std::ptrdiff_t(at) + 10), "New ~Name!");
    for (const size_t offset : differing_offsets(r.bank, after)) {
      EXPECT_TRUE((offset >= at && offset < at + 10) || offset == at + size_t(r.record_size) - 1)
          << r.what << " byte " << offset;
    }
    expect_every_checksum_right(after);
  }
  // After five renames the directory still holds one file, so no backup or working copy was left.
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.k1"}));
}

TEST_F(patch_commands, a_short_name_is_padded_with_blanks) {
  write("bank.k1", factory_bank_file(0, 0x00));
  // Pad takes seven blanks; the empty name is accepted too and becomes ten. The second round
  // renames what the first one left, so the old letters must be blanked out.
  for (const char* name : {"Pad", ""}) {
    EXPECT_EQ(run({"rename", "bank.k1", "A-1", name}).status, 0) << name;
    const bytes after = read("bank.k1");
    std::string expected = name;
    expected.resize(10, ' ');
    EXPECT_EQ(std::string(after.begin() + 8, after.begin() + 18), expected);
    expect_every_checksum_right(after);
  }
}

TEST_F(patch_commands, a_bad_slot_or_name_is_a_usage_error_and_changes_nothing) {
  const bytes all = factory_all_data_file(0);
  write("all.k1", all);
  write("single.k1", factory_bank_file(0, 0x20));
  struct row {
    std::vector<std::string> words;
    std::string line;
  };
  for (const row& r : std::vector<row>{
           {{"rename", "all.k1", "A-1", "Piano"},
            "k1tonquill: all.k1: an All Data bank: the slot needs its bank (I, i, MI), as in I:A-1\n"},
           {{"rename", "all.k1", "E:A-1", "Piano"}, "k1tonquill: all.k1: holds banks I, i, MI, not E\n"},
           {{"rename", "single.k1", "I:A-1", "Piano"}, "k1tonquill: single.k1: holds bank i, not I\n"},
           {{"rename", "all.k1", "i:a-1", "Piano"},
            "k1tonquill: \"i:a-1\" is no slot: [B:]L-N, B one of I i E e MI ME (or M), L A to D, N 1 to 8 (I:A-1, "
            "B-4)\n"},
           {{"rename", "all.k1", "I:E-1", "Piano"},
            "k1tonquill: \"I:E-1\" is no slot: [B:]L-N, B one of I i E e MI ME (or M), L A to D, N 1 to 8 (I:A-1, "
            "B-4)\n"},
           {{"rename", "all.k1", "I:A-1", "Eleven Char"},
            "k1tonquill: \"Eleven Char\" is no patch name: printable ASCII, at most 10 characters\n"},
           {{"rename", "all.k1", "I:A-1", "Pian\xC3\xB6"},
            "k1tonquill: \"Pian\xC3\xB6\" is no patch name: printable ASCII, at most 10 characters\n"},
           {{"rename", "all.k1", "I:A-1", "Pi\x1B[2J"},
            "k1tonquill: \"Pi?[2J\" is no patch name: printable ASCII, at most 10 characters\n"},
           {{"rename", "all.k1", "I:A-1"}, "k1tonquill: rename: NAME is missing (see k1tonquill rename --help)\n"},
           {{"copy", "all.k1", "I:A-1", "all.k1", "M:A-1"},
            "k1tonquill: a Single patch (I:A-1) cannot go into a Multi bank (MI:A-1)\n"},
           {{"copy", "all.k1", "M:A-1", "single.k1", "B-1"},
            "k1tonquill: a Multi patch (MI:A-1) cannot go into a Single bank (i:B-1)\n"},
           {{"copy", "all.k1", "I:A-1", "single.k1"},
            "k1tonquill: copy: SLOT is missing (see k1tonquill copy --help)\n"},
       }) {
    const testing::command_result result = run(r.words);
    EXPECT_EQ(result.status, 2) << r.line;
    EXPECT_EQ(result.err, r.line);
  }
  EXPECT_EQ(read("all.k1"), all);
  EXPECT_EQ(read("single.k1"), factory_bank_file(0, 0x20));
  EXPECT_EQ(listing(), (std::vector<std::string>{"all.k1", "single.k1"}));
}

TEST_F(patch_commands, a_damaged_record_is_neither_renamed_nor_copied) {
  bytes bank = factory_bank_file(0, 0x00);
  // The checksum is left as it was, so the record no longer matches it. Since rename writes a
  // fresh checksum, renaming such a record would make the damage look right.
  bank[record_offset_in_file(0, 2, single_record_size) + 30] ^= 0x01;
  write("bank.k1", bank);
  write("other.k1", factory_bank_file(0, 0x20));
  const testing::command_result renamed = run({"rename", "bank.k1", "A-3", "Fixed"});
  EXPECT_EQ(renamed.status, 1);
  EXPECT_EQ(renamed.err, "k1tonquill: bank.k1: I:A-3 fails its checksum; nothing renamed\n");
  const testing::command_result copied = run({"copy", "bank.k1", "A-3", "other.k1", "A-1"});
  EXPECT_EQ(copied.status, 1);
  EXPECT_EQ(copied.err, "k1tonquill: bank.k1: I:A-3 fails its checksum; nothing copied\n");
  EXPECT_EQ(read("bank.k1"), bank);
  EXPECT_EQ(read("other.k1"), factory_bank_file(0, 0x20));
  // Another record of the same file is renamed; the damaged one stays as it is.
  EXPECT_EQ(run({"rename", "bank.k1", "A-4", "Fine"}).status, 0);
  const size_t fourth = record_offset_in_file(0, 3, single_record_size);
  const std::vector<size_t> changed = differing_offsets(bank, read("bank.k1"));
  // With no changed offset the loop below would have nothing to check and would pass.
  EXPECT_FALSE(changed.empty());
  for (const size_t offset : changed) {
    EXPECT_TRUE((offset >= fourth && offset < fourth + 10) || offset == fourth + single_record_size - 1) << offset;
  }
}

TEST_F(patch_commands, copy_puts_the_source_record_over_exactly_one_record_of_the_target) {
  const bytes from = factory_all_data_file(1);
  const bytes to = factory_bank_file(0, 0x20);
  write("card.k1", from);
  write("bank.k1", to);
  const testing::command_result r = run({"copy", "card.k1", "e:B-5", "bank.k1", "D-8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("card.k1"), from);
  const bytes after = read("bank.k1");
  const size_t source = record_offset_in_file(1, 12, single_record_size);
  const size_t target = record_offset_in_file(0, 31, single_record_size);
  EXPECT_TRUE(std::equal(from.begin() + std::ptrdiff_t(source),
                         from.begin() + std::ptrdiff_t(source) + single_record_size,
                         after.begin() + std::ptrdiff_t(target)));
  for (const size_t offset : differing_offsets(to, after)) {
    EXPECT_TRUE(offset >= target && offset < target + single_record_size) << offset;
  }
  expect_every_checksum_right(after);

  // Multi to Multi, inside one All Data file.
  EXPECT_EQ(run({"copy", "card.k1", "M:A-1", "card.k1", "M:C-3"}).status, 0);
  const bytes inside = read("card.k1");
  const size_t m1 = record_offset_in_file(2, 0, multi_record_size);
  const size_t m19 = record_offset_in_file(2, 18, multi_record_size);
  EXPECT_TRUE(std::equal(inside.begin() + std::ptrdiff_t(m1), inside.begin() + std::ptrdiff_t(m1) + multi_record_size,
                         inside.begin() + std::ptrdiff_t(m19)));
  for (const size_t offset : differing_offsets(from, inside)) {
    EXPECT_TRUE(offset >= m19 && offset < m19 + multi_record_size) << offset;
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.k1", "card.k1"}));
}

}  // namespace
}  // namespace k1
