// k1tonquill diff: the slots whose patches differ, with diff(1)'s statuses.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::record_offset_in_file;

// Each test writes bank files into the fixture's directory, runs diff on them and checks the exit
// status and both output streams. Status 0 goes with silence, 1 with a list of differing slots on
// standard output, and 2 with trouble. The comparison is of patches, slot by slot, so a header
// that names another bank is no difference, while a changed sound byte under an unchanged name is
// one.
struct diff_command : testing::cli_fixture {};

TEST_F(diff_command, equal_banks_print_nothing_and_exit_0_even_from_other_banks_or_memories) {
  write("a.k1", factory_bank_file(0, 0x00));
  bytes moved = factory_bank_file(0, 0x00);
  // Bytes 6 and 7 lie ahead of the first record, which starts at offset 8, so the headers differ
  // while the records stay identical.
  moved[6] = 0x01;  // the same patches saved as bank E
  moved[7] = 0x20;
  write("b.k1", moved);
  const testing::command_result r = run({"diff", "a.k1", "b.k1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
}

TEST_F(diff_command, lists_each_differing_slot_with_both_names_and_exits_1) {
  bytes a = factory_all_data_file(0);
  write("a.k1", a);
  write("b.k1", a);
  ASSERT_EQ(run({"rename", "b.k1", "i:A-2", "Renamed"}).status, 0);
  ASSERT_EQ(run({"copy", "a.k1", "M:A-1", "b.k1", "M:D-8"}).status, 0);
  bytes b = read("b.k1");
  // A sound changed under the same name.
  const size_t at = record_offset_in_file(0, 20, single_record_size) + 30;
  b[at] ^= 0x01;
  b[record_offset_in_file(0, 20, single_record_size) + single_record_size - 1] ^= 0x01;
  write("b.k1", b);
  const testing::command_result r = run({"diff", "a.k1", "b.k1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "I:C-5  Oboe        Oboe\n"
            "i:A-2  Big Brass   Renamed\n"
            "MI:D-8  Finale      Pad+Bell\n");
}

TEST_F(diff_command, trouble_exits_2) {
  write("single.k1", factory_bank_file(0, 0x00));
  write("multi.k1", factory_bank_file(0, 0x40));
  write("all.k1", factory_all_data_file(0));
  write("junk.k1", bytes{0xF0, 0x40});
  struct row {
    std::vector<std::string> words;
    std::string line;
  };
  // When the kinds differ, the line opens with the second file and holds it against the first.
  for (const row& r : std::vector<row>{
           {{"diff", "single.k1", "multi.k1"},
            "k1tonquill: multi.k1: a Multi bank, single.k1 a Single bank: nothing to compare\n"},
           {{"diff", "all.k1", "single.k1"},
            "k1tonquill: single.k1: a Single bank, all.k1 an All Data bank: nothing to compare\n"},
           {{"diff", "single.k1", "junk.k1"}, "k1tonquill: junk.k1: not a K1 bank file\n"},
           {{"diff", "missing.k1", "single.k1"}, "k1tonquill: missing.k1: File Not Found\n"},
           {{"diff", "single.k1"}, "k1tonquill: diff: FILE_B is missing (see k1tonquill diff --help)\n"},
       }) {
    const testing::command_result result = run(r.words);
    EXPECT_EQ(result.status, 2) << r.line;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.line);
  }
}

TEST_F(diff_command, a_failed_write_on_standard_output_is_trouble_not_a_difference) {
  write("a.k1", factory_bank_file(0, 0x40));
  write("b.k1", factory_bank_file(1, 0x40));
  // Room for ten bytes cuts the listing short; status 1 here would pass for an ordinary
  // difference.
  stdout_room = 10;
  const testing::command_result r = run({"diff", "a.k1", "b.k1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace k1
