// Slots as typed: [B:]L-N, and where they lie in the bank a file holds.
#include "cli/slot_argument.h"

#include <gtest/gtest.h>

#include "cli/command.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using testing::factory_all_data_file;
using testing::factory_bank_file;

TEST(slot_argument, reads_the_bank_letter_the_column_and_the_row_case_sensitively) {
  struct row {
    const char* text;
    std::optional<std::string> bank;
    int index;
  };
  for (const row& r : {row{"A-1", std::nullopt, 0}, row{"A-8", std::nullopt, 7}, row{"B-1", std::nullopt, 8},
                       row{"D-8", std::nullopt, 31}, row{"I:C-4", "I", 19}, row{"i:A-2", "i", 1}, row{"E:D-1", "E", 24},
                       row{"e:B-8", "e", 15}, row{"M:D-8", "M", 31}, row{"MI:D-8", "MI", 31}, row{"ME:A-1", "ME", 0}}) {
    const std::optional<slot_argument> slot = parse_slot(r.text);
    ASSERT_TRUE(slot) << r.text;
    EXPECT_EQ(slot->bank, r.bank) << r.text;
    EXPECT_EQ(slot->index, r.index) << r.text;
  }
  for (const char* bad :
       {"a-1",    "A-0",   "A-9",  "E-1",  "A1", "A-10",   "m:A-1",  "X:A-1",  "I:",      ":A-1",  "I-A-1",
        "II:A-1", "I:a-1", " A-1", "A-1 ", "",   "Mi:A-1", "mi:A-1", "MX:A-1", "MIE:A-1", "IM:A-1"}) {
    EXPECT_FALSE(parse_slot(bad)) << bad;
  }
}

// Gives the message place_of fails with, or an empty string when it accepts the slot. The slot
// must be one that parse_slot can read, since its result is used unchecked.
std::string usage_failure(const bank_image& image, const char* slot) {
  try {
    place_of(image, *parse_slot(slot), "bank.k1");
  } catch (const command_failure& f) {
    EXPECT_EQ(f.what_kind(), command_failure::kind::usage);
    return f.what();
  }
  return "";
}

TEST(slot_argument, names_a_place_only_in_a_bank_the_file_holds) {
  const bank_image single = *read_bank_image(factory_bank_file(1, 0x20));
  EXPECT_EQ(place_of(single, *parse_slot("B-3"), "f").index, 10);
  EXPECT_EQ(place_of(single, *parse_slot("e:B-3"), "f").block, 0u);
  EXPECT_EQ(usage_failure(single, "i:B-3"), "bank.k1: holds bank e, not i");

  const bank_image all = *read_bank_image(factory_all_data_file(0));
  EXPECT_EQ(place_of(all, *parse_slot("I:A-1"), "f").block, 0u);
  EXPECT_EQ(place_of(all, *parse_slot("i:A-1"), "f").block, 1u);
  EXPECT_EQ(place_of(all, *parse_slot("M:D-8"), "f").block, 2u);
  EXPECT_EQ(usage_failure(all, "C-2"), "bank.k1: an All Data bank: the slot needs its bank (I, i, MI), as in I:C-2");
  EXPECT_EQ(usage_failure(all, "E:C-2"), "bank.k1: holds banks I, i, MI, not E");
  // The Multi bank as the K1 names it, or as the file's M.
  EXPECT_EQ(place_of(all, *parse_slot("MI:D-8"), "f").block, 2u);
  EXPECT_EQ(usage_failure(all, "ME:D-8"), "bank.k1: holds banks I, i, MI, not ME");

  const bank_image multi = *read_bank_image(factory_bank_file(0, 0x40));
  EXPECT_EQ(usage_failure(multi, "I:A-1"), "bank.k1: holds bank MI, not I");
  EXPECT_EQ(place_name(multi, place_of(multi, *parse_slot("D-8"), "f")), "MI:D-8");

  // The card's Multi bank: its header gives the memory.
  const bank_image card_multi = *read_bank_image(factory_bank_file(1, 0x40));
  EXPECT_EQ(place_name(card_multi, place_of(card_multi, *parse_slot("ME:B-2"), "f")), "ME:B-2");
  EXPECT_EQ(place_name(card_multi, place_of(card_multi, *parse_slot("M:B-2"), "f")), "ME:B-2");
  EXPECT_EQ(usage_failure(card_multi, "MI:B-2"), "bank.k1: holds bank ME, not MI");
}

}  // namespace
}  // namespace k1
