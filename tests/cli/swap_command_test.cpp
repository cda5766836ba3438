// k1tonquill swap: two records change places, every other byte stays, and
// two files are saved as one change.
#include <gtest/gtest.h>

#include <cerrno>

#include "cli_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::record_offset_in_file;

struct swap_command : testing::cli_fixture {};

// Copies size bytes starting at offset at. The caller must keep the range inside the bank, as
// nothing here checks it.
bytes record_at(const bytes& bank, size_t at, int size) {
  return bytes(bank.begin() + std::ptrdiff_t(at), bank.begin() + std::ptrdiff_t(at) + size);
}

// `after` is `before` with the record at `at` replaced by `record`.
void expect_only_record_changed(const bytes& before, const bytes& after, size_t at, const bytes& record) {
  // The sizes come first because record_at does not check its range. A failed assertion returns
  // from this helper only, and the calling test goes on.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(record_at(after, at, int(record.size())), record);
  // The expected file is built from the old one with just the record's bytes written over, so a
  // stray change anywhere else fails the comparison.
  bytes expected = before;
  std::copy(record.begin(), record.end(), expected.begin() + std::ptrdiff_t(at));
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(record_checksum_ok({after.data() + at, record.size()}));
}

TEST_F(swap_command, two_singles_of_two_files_change_places_and_nothing_else_does) {
  const bytes a = factory_bank_file(0, 0x00);
  const bytes b = factory_all_data_file(1);
  write("a.k1", a);
  write("b.k1", b);
  const testing::command_result r = run({"swap", "a.k1", "B-3", "b.k1", "e:D-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Joining the two texts checks in one step that a successful swap prints nothing on either
  // stream.
  EXPECT_EQ(r.out + r.err, "");
  // B-3 is index 8 + 2 = 10 in the only block of a.k1, and e:D-1 is index 3 * 8 = 24 in the second
  // block of b.k1.
  const size_t at_a = record_offset_in_file(0, 10, single_record_size);
  const size_t at_b = record_offset_in_file(1, 24, single_record_size);
  // a and b still hold the bytes from before the swap, so each file is checked against the other's
  // old record.
  expect_only_record_changed(a, read("a.k1"), at_a, record_at(b, at_b, single_record_size));
  expect_only_record_changed(b, read("b.k1"), at_b, record_at(a, at_a, single_record_size));
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.k1", "b.k1"}));
}

TEST_F(swap_command, two_multis_change_places_and_back_again) {
  const bytes a = factory_bank_file(1, 0x40);
  const bytes b = factory_all_data_file(0);
  write("a.k1", a);
  write("b.k1", b);
  ASSERT_EQ(run({"swap", "b.k1", "M:A-8", "a.k1", "M:C-2"}).status, 0);
  // M is the third block of an All Data file, hence 2, and A-8 is index 7. C-2 is 2 * 8 + 1 = 17
  // in the single block of a.k1.
  const size_t at_b = record_offset_in_file(2, 7, multi_record_size);
  const size_t at_a = record_offset_in_file(0, 17, multi_record_size);
  expect_only_record_changed(b, read("b.k1"), at_b, record_at(a, at_a, multi_record_size));
  // The way back names the files in the other order and leaves out the bank for a.k1, which holds
  // only one. Swapping the same two places again must restore both files byte for byte.
  ASSERT_EQ(run({"swap", "a.k1", "C-2", "b.k1", "M:A-8"}).status, 0);
  EXPECT_EQ(read("a.k1"), a);
  EXPECT_EQ(read("b.k1"), b);
}

// One file, however it is named (a path, a link): both records swapped in
// it, one save.
TEST_F(swap_command, two_slots_of_one_file_are_swapped_in_one_save) {
  const bytes all = factory_all_data_file(0);
  std::filesystem::create_directory(dir.path() / "sub");
  write("sub/Bank.K1", all);
  std::filesystem::create_symlink("sub/Bank.K1", dir.path() / "link.k1");
  int saves = 0;
  files.set_fault_hook([&](const std::string& op, const std::filesystem::path&) {
    if (op == "rename") ++saves;
    return 0;
  });
  const testing::command_result r = run({"swap", "sub/../sub/Bank.K1", "I:A-1", "link.k1", "i:D-8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(saves, 1);
  const bytes after = read("sub/Bank.K1");
  const size_t first = record_offset_in_file(0, 0, single_record_size);
  const size_t last = record_offset_in_file(1, 31, single_record_size);
  bytes expected = all;
  std::copy_n(all.begin() + std::ptrdiff_t(last), single_record_size, expected.begin() + std::ptrdiff_t(first));
  std::copy_n(all.begin() + std::ptrdiff_t(first), single_record_size, expected.begin() + std::ptrdiff_t(last));
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.k1"));
  // A slot with itself changes nothing.
  EXPECT_EQ(run({"swap", "link.k1", "M:B-2", "link.k1", "M:B-2"}).status, 0);
  EXPECT_EQ(read("sub/Bank.K1"), expected);
}

TEST_F(swap_command, across_kinds_a_damaged_record_or_a_bad_slot_changes_nothing) {
  const bytes all = factory_all_data_file(0);
  bytes damaged = factory_bank_file(0, 0x20);
  damaged[record_offset_in_file(0, 4, single_record_size) + 40] ^= 0x01;
  write("all.k1", all);
  write("damaged.k1", damaged);
  struct row {
    std::vector<std::string> words;
    int status;
    std::string line;
  };
  for (const row& r : std::vector<row>{
           {{"swap", "all.k1", "I:A-1", "all.k1", "M:A-1"},
            2,
            "k1tonquill: cannot swap a Single patch (I:A-1) with a Multi patch (MI:A-1)\n"},
           {{"swap", "all.k1", "M:A-1", "damaged.k1", "A-1"},
            2,
            "k1tonquill: cannot swap a Multi patch (MI:A-1) with a Single patch (i:A-1)\n"},
           {{"swap", "all.k1", "I:A-1", "damaged.k1", "A-5"},
            1,
            "k1tonquill: damaged.k1: i:A-5 fails its checksum; nothing swapped\n"},
           {{"swap", "damaged.k1", "A-5", "all.k1", "I:A-1"},
            1,
            "k1tonquill: damaged.k1: i:A-5 fails its checksum; nothing swapped\n"},
           {{"swap", "all.k1", "A-1", "damaged.k1", "A-1"},
            2,
            "k1tonquill: all.k1: an All Data bank: the slot needs its bank (I, i, MI), as in I:A-1\n"},
           {{"swap", "all.k1", "I:A-1", "missing.k1", "A-1"}, 1, "k1tonquill: missing.k1: File Not Found\n"},
           {{"swap", "all.k1", "I:A-1", "damaged.k1"},
            2,
            "k1tonquill: swap: SLOT_B is missing (see k1tonquill swap --help)\n"},
       }) {
    const testing::command_result result = run(r.words);
    EXPECT_EQ(result.status, r.status) << r.line;
    EXPECT_EQ(result.err, r.line);
  }
  EXPECT_EQ(read("all.k1"), all);
  EXPECT_EQ(read("damaged.k1"), damaged);
  EXPECT_EQ(listing(), (std::vector<std::string>{"all.k1", "damaged.k1"}));
}

struct swap_fault {
  const char* operation;
  // Counted from 1, so 2 with "rename" is the moment when the first file is already in place.
  int nth;  // of that operation in the save of the two files
  int err;
  const char* line;
};

// Shows a failing case as, for example, "rename 2".
void PrintTo(const swap_fault& f, std::ostream* os) { *os << f.operation << " " << f.nth; }

class failed_swap : public swap_command, public ::testing::WithParamInterface<swap_fault> {};

// However the save of the two files fails, the second rename included,
// both keep their old bytes and no temporary file stays.
TEST_P(failed_swap, leaves_both_files_as_they_were) {
  const swap_fault& f = GetParam();
  const bytes a = factory_bank_file(0, 0x00);
  const bytes b = factory_bank_file(1, 0x20);
  write("a.k1", a);
  write("b.k1", b);
  // seen grows only when the operation matches, because && stops early otherwise. For "rename" and
  // 2, the first rename gets 0 and goes ahead, and the second gets EIO. The lambda is mutable so
  // that it can keep its own count between calls.
  files.set_fault_hook([&, seen = 0](const std::string& op, const std::filesystem::path&) mutable {
    return op == f.operation && ++seen == f.nth ? f.err : 0;
  });
  const testing::command_result r = run({"swap", "a.k1", "A-1", "b.k1", "A-2"});
  EXPECT_EQ(r.status, 1);
  // A failed create or write belongs to one file and names that file, while a failed rename names
  // both, as they are saved as one change.
  EXPECT_EQ(r.err, f.line);
  // In the rename 2 case a.k1 has already been replaced when the error comes, so its old bytes
  // must be brought back.
  EXPECT_EQ(read("a.k1"), a);
  EXPECT_EQ(read("b.k1"), b);
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.k1", "b.k1"}));
}

INSTANTIATE_TEST_SUITE_P(
    faults, failed_swap,
    ::testing::Values(swap_fault{"write", 1, ENOSPC, "k1tonquill: a.k1: not saved: Disk Full\n"},
                      swap_fault{"create", 2, ENOSPC, "k1tonquill: b.k1: not saved: Disk Full\n"},
                      swap_fault{"rename", 1, EIO, "k1tonquill: a.k1 and b.k1: not saved: Device I/O Error\n"},
                      swap_fault{"rename", 2, EIO, "k1tonquill: a.k1 and b.k1: not saved: Device I/O Error\n"}),
    [](const ::testing::TestParamInfo<swap_fault>& p) {
      // Adding the count keeps the two rename cases apart, as rename_1 and rename_2, because test
      // names must be unique.
      return std::string(p.param.operation) + "_" + std::to_string(p.param.nth);
    });

}  // namespace
}  // namespace k1
