// Receiving one bank of each kind and checking the saved file against what
// the K1 itself sends for the same request.
#include <ostream>
#include <vector>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

struct received_bank {
  const char* title;
  receive_item item;
  std::string typed_name;
  std::string saved_name;
  size_t length;
  uint8_t memory;
  uint8_t bank;
  // The blocks the K1 sends for this kind, in order.
  std::vector<uint8_t> block_banks;
};

void PrintTo(const received_bank& c, std::ostream* out) { *out << c.title; }

class receiving : public e2e_test, public ::testing::WithParamInterface<received_bank> {};

TEST_P(receiving, saves_the_dump_under_the_typed_name_with_the_kind_in_its_header) {
  const received_bank& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(receive(c.item, c.typed_name));
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));

  const bytes saved = file(c.saved_name);
  ASSERT_EQ(saved.size(), c.length);
  const bytes header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, c.memory, c.bank};
  EXPECT_EQ(bytes(saved.begin(), saved.begin() + 8), header);
  EXPECT_EQ(saved[saved.size() - 2], 0xF7);

  // What the K1 sends for the same blocks, asked directly now the
  // program has let go of the line.
  bytes expected;
  for (uint8_t bank : c.block_banks) {
    const bytes block = k1().fetch_block(c.memory, bank);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  ASSERT_GT(expected.size(), 8u);
  EXPECT_EQ(records_of(saved), bytes(expected.begin() + 8, expected.end()));
}

INSTANTIATE_TEST_SUITE_P(
    each_kind, receiving,
    ::testing::Values(
        received_bank{"all_data", all_data_internal, "every", "every.K1", 8092, 0x00, 0x00, {0x00, 0x20, 0x40}},
        received_bank{"single", single_i_external, "cardhalf2", "cardhal.K1", 2826, 0x01, 0x20, {0x20}},
        received_bank{"multi", multi_internal, "MULTI.SYX", "MULTI.SYX", 2442, 0x00, 0x40, {0x40}}),
    [](const ::testing::TestParamInfo<received_bank>& kind) { return std::string(kind.param.title); });

}  // namespace
}  // namespace k1::testing
