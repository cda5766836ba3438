// Which bytes are one bank: the check every file passes before it is sent.
#include "exchange/bank_layout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::join;
using testing::k1_block;

// A file of 8092 bytes: two Single blocks of 2825 (8 + 32 * 88 + 1), a Multi block of 2441 (8 + 32
// * 76 + 1) and one trailing byte. The differing seeds keep the blocks' contents apart.
bytes all_data(uint8_t memory) {
  return join({k1_block(memory, 0x00, 1), k1_block(memory, 0x20, 2), k1_block(memory, 0x40, 3), {0x20}});
}

struct layout_case {
  const char* what;
  // Called when the case runs, so the bytes are built inside the test and not while the list of
  // cases is set up.
  std::function<bytes()> make;
  int blocks;  // 0: not a bank
};

class bank_layout_cases : public ::testing::TestWithParam<layout_case> {};

TEST_P(bank_layout_cases, reads_exactly_one_bank) {
  const std::optional<bank_image> image = read_bank_image(GetParam().make());
  if (GetParam().blocks == 0) {
    EXPECT_FALSE(image) << GetParam().what;
  } else {
    // Stops here on a refusal, because the next line reads through the optional.
    ASSERT_TRUE(image) << GetParam().what;
    EXPECT_EQ(int(image->blocks.size()), GetParam().blocks) << GetParam().what;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    files, bank_layout_cases,
    ::testing::Values(
        layout_case{"Single with its trailing byte", [] { return join({k1_block(0, 0x00), {0x00}}); }, 1},
        layout_case{"Single without a trailing byte", [] { return k1_block(1, 0x20); }, 1},
        layout_case{"Multi", [] { return join({k1_block(0, 0x40), {0x00}}); }, 1},
        layout_case{"All Data", [] { return all_data(0); }, 3},
        layout_case{"All Data of the card", [] { return all_data(1); }, 3},
        layout_case{"two trailing bytes", [] { return join({k1_block(0, 0x00), {0x00, 0x00}}); }, 0},
        layout_case{"a block appended to a Single bank",
                    [] { return join({k1_block(0, 0x20), k1_block(0, 0x40), {0x00}}); }, 0},
        layout_case{"a truncated block",
                    [] {
                      bytes b = k1_block(0, 0x00);
                      // Cuts 2825 bytes to 2785, which loses the closing F7. The next line puts
                      // one back, so the block still starts and ends properly and is merely too
                      // short.
                      b.resize(b.size() - 40);
                      b.push_back(0xF7);
                      return b;
                    },
                    0},
        layout_case{"All Data missing its Multi block",
                    [] { return join({k1_block(0, 0x00), k1_block(0, 0x20), {0x20}}); }, 0},
        layout_case{"All Data blocks out of order",
                    [] { return join({k1_block(0, 0x00), k1_block(0, 0x40), k1_block(0, 0x20)}); }, 0},
        layout_case{"a status byte inside a record",
                    [] {
                      bytes b = k1_block(0, 0x00);
                      // Offset 100 is the fifth byte of the second record, which starts at 96. The
                      // length and both ends stay right; the set high bit is what must be noticed.
                      b[100] = 0x90;
                      return b;
                    },
                    0},
        layout_case{"another channel in the first header",
                    [] {
                      bytes b = k1_block(0, 0x00);
                      b[2] = 0x05;
                      return b;
                    },
                    0},
        layout_case{"a memory byte that is no memory",
                    [] {
                      bytes b = k1_block(0, 0x00);
                      // The accepted files carry 0 or 1 here, so 2 is the first value past them.
                      b[6] = 0x02;
                      return b;
                    },
                    0},
        layout_case{"another maker", [] {
                      bytes b = k1_block(0, 0x00);
                      b[1] = 0x41;
                      return b;
                    },
                    0},
        layout_case{"only F7 bytes", [] { return bytes(8092, 0xF7); }, 0},
        layout_case{"empty", [] { return bytes(); }, 0}),
    [](const ::testing::TestParamInfo<layout_case>& param) {
      // Test names may hold letters, digits and underscores, so "All Data" becomes All_Data. Two
      // descriptions must not turn into the same name.
      std::string name;
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });
// clang-format on

TEST(bank_layout, leaves_out_real_time_bytes_inside_blocks_but_keeps_the_trailing_byte) {
  bytes file = join({k1_block(0, 0x00, 4), {0xFE}});
  // The later position goes first, so that 300 still counts in the untouched file; the second
  // insertion then moves this byte to 301. The other one lands inside the header. The trailing FE
  // has a real-time value too, but stays because it follows the closing F7.
  file.insert(file.begin() + 300, 0xF8);
  file.insert(file.begin() + 3, 0xFE);
  const std::optional<bank_image> image = read_bank_image(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bytes, join({k1_block(0, 0x00, 4), {0xFE}}));
  EXPECT_EQ(image->trailing_bytes(), 1u);
}

TEST(bank_layout, inner_all_data_headers_are_not_checked_for_channel_or_memory) {
  bytes file = all_data(0);
  // The channel byte of the second header and, below, the memory byte of the third. Changes to
  // these positions in the first header are refused in the cases above. The image's memory byte
  // comes from that first header, so it stays 0.
  file[second_block_offset + 2] = 0x0F;
  file[third_block_offset + 6] = 0x01;
  const std::optional<bank_image> image = read_bank_image(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->blocks[1].offset, size_t(second_block_offset));
  EXPECT_EQ(image->blocks[2].offset, size_t(third_block_offset));
  EXPECT_EQ(image->memory_byte(), 0);
}

TEST(bank_layout, records_and_names_sit_where_the_viewer_reads_them) {
  bytes file = all_data(1);
  const std::string piano = "Piano 1   ";
  // Record 9, counted from 0, starts at 8 + 9 * 88 = 800, and its name fills the first ten bytes.
  // The Multi records start at 5658, the third block's offset 5650 plus its header. Neither
  // record's checksum is renewed, and the file must still be read: layout and checksums are
  // separate checks.
  std::copy(piano.begin(), piano.end(), file.begin() + 8 + 9 * single_record_size);
  const std::string strings = "Strings   ";
  std::copy(strings.begin(), strings.end(), file.begin() + 5658 + 31 * multi_record_size);
  const std::optional<bank_image> image = read_bank_image(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->patch_name(0, 9), piano);
  EXPECT_EQ(image->patch_name(2, 31), strings);
  EXPECT_EQ(image->record(2, 31).size(), size_t(multi_record_size));
}

TEST(bank_layout, checksum_is_the_sum_of_the_other_bytes_plus_a5_in_seven_bits) {
  // The last of the 88 bytes is the checksum's own place and stays out of the sum. That is why
  // 0x01 there fails, and why storing 0x7C below does not change the expected value.
  bytes record(single_record_size, 0x01);
  // 87 ones + 0xA5 = 0xFC, AND 0x7F = 0x7C.
  EXPECT_EQ(patch_record_checksum(record), 0x7C);
  EXPECT_FALSE(patch_record_checksum_holds(record));
  record.back() = 0x7C;
  EXPECT_TRUE(patch_record_checksum_holds(record));
}

TEST(bank_layout, letters_and_slots_name_banks_and_places_as_the_viewer_does) {
  EXPECT_EQ(bank_letter(0, 0x00), 'I');
  EXPECT_EQ(bank_letter(0, 0x20), 'i');
  EXPECT_EQ(bank_letter(1, 0x00), 'E');
  EXPECT_EQ(bank_letter(1, 0x20), 'e');
  EXPECT_EQ(bank_letter(1, 0x40), 'M');
  EXPECT_EQ(slot_name(0), "A-1");
  // Eight places to a letter: slot 31 is 3 * 8 + 7, the fourth letter and the eighth place.
  EXPECT_EQ(slot_name(8), "B-1");
  EXPECT_EQ(slot_name(31), "D-8");
  for (int i = 0; i < 32; ++i) EXPECT_EQ(slot_index(slot_name(i)), i);
  // Wrong case, a letter past D, numbers outside 1 to 8, a missing dash, an extra digit and
  // nothing at all.
  for (const char* bad : {"a-1", "E-1", "A-9", "A-0", "A1", "A-10", ""}) EXPECT_FALSE(slot_index(bad)) << bad;
}

}  // namespace
}  // namespace k1
