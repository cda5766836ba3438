// .syx files as other tools write them: what the scan finds in them and
// which bank file an import makes.
#include "exchange/syx_import.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::factory_block;
using testing::join;

// Nine bytes long, which is where a block placed after it starts; the expected offsets further
// down rely on this.
const bytes another_maker = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00, 0x11, 0x22, 0xF7};
// Has the K1's own maker and machine bytes but is no block dump, so the scan counts it among the
// other messages.
const bytes presence_answer = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};
const bytes note_on = {0x90, 0x3C, 0x7F};

bytes with_byte_at(bytes b, size_t at, uint8_t value) {
  // Everything from at onwards moves up by one. In nested calls the inner insertion comes first,
  // and the outer position counts in its result.
  b.insert(b.begin() + std::ptrdiff_t(at), value);
  return b;
}

struct scan_case {
  const char* what;
  // A function, so the bytes are made when the test runs and not when the table is registered.
  std::function<bytes()> make;
  size_t blocks;
  size_t broken;
  size_t others;
};

// Without this gtest would print the raw memory of the struct in its messages.
void PrintTo(const scan_case& c, std::ostream* os) { *os << c.what; }

class syx_scan_cases : public ::testing::TestWithParam<scan_case> {};

TEST_P(syx_scan_cases, finds_whole_k1_blocks_and_tells_the_rest_apart) {
  const syx_contents found = scan_syx(GetParam().make());
  EXPECT_EQ(found.blocks.size(), GetParam().blocks);
  EXPECT_EQ(found.broken.size(), GetParam().broken);
  EXPECT_EQ(found.other_messages, GetParam().others);
}

INSTANTIATE_TEST_SUITE_P(
    files, syx_scan_cases,
    ::testing::Values(
        scan_case{"one block", [] { return factory_block(0, 0x00); }, 1, 0, 0},
        scan_case{"a block on channel 16", [] { return factory_block(1, 0x40, 0x0F); }, 1, 0, 0},
        scan_case{"a channel byte above 0F is no K1 block", [] { return factory_block(0, 0x00, 0x10); }, 0, 0, 1},
        scan_case{"another maker and a K1 answer around a block",
                  [] {
                    return join({another_maker, factory_block(0, 0x20), presence_answer});
                  },
                  1, 0, 2},
        scan_case{"channel messages and stray data bytes between blocks",
                  [] {
                    return join({note_on, factory_block(0, 0x00), {0x12, 0x34}, note_on, factory_block(0, 0x40)});
                  },
                  2, 0, 0},
        scan_case{
            "real-time bytes inside and between blocks",
            [] {
              return with_byte_at(with_byte_at(join({{0xFE}, factory_block(0, 0x00), {0xF8}}), 500, 0xFE), 3, 0xF8);
            },
            1, 0, 0},
        scan_case{"a block cut short",
                  [] {
                    bytes b = factory_block(0, 0x00);
                    b.erase(b.begin() + 100, b.begin() + 140);
                    return b;
                  },
                  0, 1, 0},
        scan_case{"a Multi block as long as a Single one",
                  [] {
                    bytes b = factory_block(0, 0x40);
                    b.insert(b.end() - 1, 384, 0x00);
                    return b;
                  },
                  0, 1, 0},
        scan_case{"a note-on inside a block", [] { return with_byte_at(factory_block(0, 0x00), 900, 0x90); }, 0, 1, 0},
        scan_case{"a new F0 inside a block starts the next message",
                  [] {
                    bytes b = factory_block(0, 0x00);
                    b.resize(1000);
                    return join({b, factory_block(0, 0x20)});
                  },
                  1, 1, 0},
        scan_case{"the file ends inside a block",
                  [] {
                    bytes b = factory_block(1, 0x20);
                    b.pop_back();
                    return b;
                  },
                  0, 1, 0},
        scan_case{"another maker's message of a megabyte",
                  [] {
                    bytes b = {0xF0, 0x43};
                    b.insert(b.end(), 1 << 20, 0x55);
                    b.push_back(0xF7);
                    return join({b, factory_block(0, 0x00)});
                  },
                  1, 0, 1},
        scan_case{"nothing", [] { return bytes(); }, 0, 0, 0}),
    [](const ::testing::TestParamInfo<scan_case>& param) {
      std::string name;
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(syx_scan, keeps_the_records_without_the_real_time_bytes_and_tells_where_a_block_broke) {
  const bytes block = factory_block(1, 0x20, 0x05);
  const syx_contents found = scan_syx(join({another_maker, with_byte_at(block, 2000, 0xFE)}));
  ASSERT_EQ(found.blocks.size(), 1u);
  EXPECT_EQ(found.blocks[0].offset, another_maker.size());
  EXPECT_EQ(found.blocks[0].channel, 0x05);
  EXPECT_EQ(found.blocks[0].memory_byte, 0x01);
  EXPECT_EQ(found.blocks[0].bank_start_number, 0x20);
  // The records are what lies between the 8 header bytes and the F7: 2825 - 9 = 2816 bytes, or 32
  // records of 88. The FE put in at 2000 must not be among them.
  EXPECT_EQ(found.blocks[0].records, bytes(block.begin() + 8, block.end() - 1));

  const syx_contents broken = scan_syx(with_byte_at(block, 700, 0xB0));
  ASSERT_EQ(broken.broken.size(), 1u);
  EXPECT_EQ(broken.broken[0].why, syx_break::broken_off);
  // The block opens the file here, so the place of insertion is also the position reported.
  EXPECT_EQ(broken.broken[0].break_at, 700u);
  EXPECT_EQ(broken.broken[0].break_byte, 0xB0);
}

TEST(syx_import, one_block_on_any_channel_becomes_that_bank_with_the_programs_header) {
  for (const uint8_t bank : {first_single_bank, second_single_bank, multi_bank}) {
    for (const uint8_t memory : {internal_memory, external_memory}) {
      // The dump comes on channel byte 09, with a note before it and Active Sensing after it. The
      // bank file must equal the factory one for that memory and bank, so none of these may leave
      // a trace.
      const syx_import result = bank_file_from_syx(join({note_on, factory_block(memory, bank, 0x09), {0xFE}}));
      EXPECT_EQ(result.problem, "");
      EXPECT_EQ(result.bank_file, factory_bank_file(memory, bank)) << int(memory) << " " << int(bank);
    }
  }
}

TEST(syx_import, three_blocks_of_one_memory_in_any_order_become_all_data) {
  const bytes file = join({factory_block(1, 0x40, 0x03),
                           {0xFE},
                           another_maker,
                           factory_block(1, 0x00, 0x03),
                           with_byte_at(factory_block(1, 0x20, 0x03), 1234, 0xFE)});
  const syx_import result = bank_file_from_syx(file);
  EXPECT_EQ(result.problem, "");
  EXPECT_EQ(result.bank_file, factory_all_data_file(1));
  EXPECT_TRUE(read_bank_image(result.bank_file));
}

bytes with_bad_record(bytes block, int index, int record_size) {
  // Skips the 8 header bytes and the records before this one, then flips the lowest bit of its
  // fourth byte; for index 10 and size 88 that is byte 8 + 880 + 3 = 891. The top bit stays clear,
  // so the byte doesn't become a status byte and the block keeps its length: only the checksum is
  // wrong.
  block[8 + size_t(index) * size_t(record_size) + 3] ^= 0x01;
  return block;
}

struct refusal_case {
  const char* what;
  std::function<bytes()> make;
  std::string problem;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.what; }

class syx_refusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(syx_refusals, make_no_bank_and_say_what_was_found) {
  const syx_import result = bank_file_from_syx(GetParam().make());
  // A refusal gives no bytes at all, even when some blocks in the file were whole.
  EXPECT_TRUE(result.bank_file.empty());
  EXPECT_EQ(result.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    files, syx_refusals,
    ::testing::Values(
        refusal_case{"a bad checksum",
                     [] {
                       return join({another_maker, with_bad_record(factory_block(0, 0x20), 10, 88)});
                     },
                     "i:B-3 in the block dump at byte 9 fails its checksum"},
        refusal_case{"a bad checksum in the Multi block of All Data",
                     [] {
                       return join({factory_block(0, 0x00), factory_block(0, 0x20),
                                    with_bad_record(factory_block(0, 0x40), 31, 76)});
                     },
                     "MI:D-8 in the block dump at byte 5650 fails its checksum"},
        refusal_case{"two Single blocks",
                     [] {
                       return join({factory_block(0, 0x00), factory_block(0, 0x20)});
                     },
                     "found 2 K1 block dumps (I, i); a bank is one block, or I, i and M of one memory"},
        refusal_case{"three blocks of two memories",
                     [] {
                       return join({factory_block(0, 0x00), factory_block(0, 0x20), factory_block(1, 0x40)});
                     },
                     "found 3 K1 block dumps (I, i, M (external)); a bank is one block, or I, i and M of one memory"},
        refusal_case{"one bank twice",
                     [] {
                       return join({factory_block(1, 0x00), factory_block(1, 0x00)});
                     },
                     "found 2 K1 block dumps (E, E); a bank is one block, or I, i and M of one memory"},
        refusal_case{"only another maker's message", [] { return another_maker; },
                     "no K1 block dump in it (1 other System Exclusive message)"},
        refusal_case{"an empty file", [] { return bytes(); }, "no K1 block dump in it"},
        refusal_case{"a block cut short beside a whole one",
                     [] {
                       bytes cut = factory_block(0, 0x40);
                       cut.erase(cut.begin() + 20, cut.begin() + 60);
                       return join({factory_block(0, 0x00), cut});
                     },
                     "the M block dump at byte 2825 is 2401 bytes long, not 2441"},
        refusal_case{"a note-on inside a block", [] { return with_byte_at(factory_block(1, 0x00), 300, 0x91); },
                     "the E block dump at byte 0 is broken off by byte 91 at byte 300"},
        refusal_case{"a file that ends inside a block",
                     [] {
                       bytes b = factory_block(0, 0x20);
                       b.resize(2000);
                       return b;
                     },
                     "the i block dump at byte 0 has no end: the file ends inside it"}),
    [](const ::testing::TestParamInfo<refusal_case>& param) {
      std::string name;
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace k1
