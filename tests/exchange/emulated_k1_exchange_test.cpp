// Whole exchanges with the emulated K1 behind the card, at wire speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_presence.h"
#include "exchange/receive_bank.h"
#include "exchange/send_bank.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

struct k1_bench {
  explicit k1_bench(k1_options options = {})
      : k1(tm.clock, options), card(tm.bus, &k1, 2, 0x330, !options.fast), p(tm.m) {
    p.st.allocate_tables();
    p.kit.init_windows(4);
    // The same address and number as the card was built with. These are EXPECTs because an ASSERT
    // cannot be used in a constructor.
    EXPECT_EQ(p.mpu.mpu_install(0x330, 2), 1);
    EXPECT_EQ(p.mpu.mpu_command(0x3F), 1);
    p.mpu.mpu_select_sink(sink_kind::buffer);
    p.st.mpu_present_flag = true_flag;
  }

  void choose(const bank_kind& kind) {
    p.st.all_data_flag = kind.all_data ? true_flag : false_flag;
    p.st.transfer_label = kind.receive_label;
  }
  std::vector<uint8_t> receive(const bank_kind& kind, const std::string& name) {
    choose(kind);
    receive_request request;
    request.memory_byte = uint8_t(kind.memory_byte);
    request.bank_start_number = uint8_t(kind.bank_start_number);
    request.all_data = kind.all_data;
    result = receive_bank(p.mpu, p.m, request);
    p.st.message_text = receive_report(result).text;
    p.st.message_box_bottom_row = receive_report(result).bottom_row;
    if (result.outcome == receive_outcome::received) tm.dir.write(name, result.bank);
    return result.bank;
  }
  // The bank file sent to a target, as the menus send it.
  void send(const std::string& name, int16_t memory, int16_t bank) {
    const std::optional<bank_image> image = read_bank_image(tm.dir.read(name));
    ASSERT_TRUE(image.has_value()) << name;
    const send_result sent =
        send_bank(p.mpu, p.m, bank_send_request(*image, send_target{uint8_t(memory), uint8_t(bank)}));
    p.st.message_text = send_report(sent).text;
    p.st.message_box_bottom_row = send_report(sent).bottom_row;
  }

  receive_result result;
  // Members are built in this order, whatever the constructor's list says: the emulator needs the
  // machine's clock, the card needs the bus and the emulator, and the program needs the machine.
  testing::test_machine tm;
  emulated_k1 k1;
  mpu401_card card;
  program p;
};

// The records without the 8-byte header and the closing F7. The file must reach that far, as
// nothing is checked here: 32 * 88 = 2816 bytes for a Single bank, 32 * 76 = 2432 for a Multi
// bank.
std::vector<uint8_t> records_of(const std::vector<uint8_t>& file, size_t block_offset, size_t record_bytes) {
  return std::vector<uint8_t>(file.begin() + std::ptrdiff_t(block_offset + 8),
                              file.begin() + std::ptrdiff_t(block_offset + 8 + record_bytes));
}

TEST(emulated_k1_exchange, an_all_data_bank_with_active_sensing_is_byte_identical_to_one_without) {
  k1_bench quiet;
  const auto plain = quiet.receive(bank_kinds[0], "all.K1");
  ASSERT_EQ(plain.size(), size_t(all_data_file_length)) << quiet.p.st.message_text;
  EXPECT_EQ(records_of(plain, 0, 2816), quiet.k1.bank(0, 0x00));
  EXPECT_EQ(records_of(plain, third_block_offset, 2432), quiet.k1.bank(0, 0x40));

  k1_options sensing;
  sensing.sensing = true;
  k1_bench noisy(sensing);
  EXPECT_EQ(noisy.receive(bank_kinds[0], "all.K1"), plain) << noisy.p.st.message_text;
}

TEST(emulated_k1_exchange, an_internal_all_data_bank_sent_to_external_lands_wholly_on_the_card) {
  k1_bench bench;
  const auto internal = bench.receive(bank_kinds[0], "all.K1");
  ASSERT_EQ(internal.size(), size_t(all_data_file_length));
  bench.send("all.K1", 1, 0);
  EXPECT_EQ(bench.p.st.message_text, "    Write Successful...");
  for (uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) {
    EXPECT_EQ(bench.k1.bank(1, bank), bench.k1.bank(0, bank)) << int(bank);
  }
  EXPECT_EQ(bench.k1.bank(0, 0x20), std::vector<uint8_t>(internal.begin() + second_block_offset + 8,
                                                         internal.begin() + second_block_offset + 8 + 2816));
}

TEST(emulated_k1_exchange, a_single_bank_sent_into_the_other_half_of_the_card_comes_back_the_same) {
  k1_bench bench;
  const auto sent = bench.receive(bank_kinds[1], "single.K1");  // Single 'I' Internal
  bench.send("single.K1", 1, 0x20);
  EXPECT_EQ(bench.p.st.message_text, "    Write Successful...");
  const auto back = bench.receive(bank_kinds[5], "back.K1");  // Single 'i' External
  ASSERT_EQ(back.size(), sent.size());
  EXPECT_EQ(records_of(back, 0, 2816), records_of(sent, 0, 2816));
}

struct refusal_case {
  const char* name;
  // Text for parse_k1_options, which sets up the K1 that refuses.
  const char* options;
  int16_t memory;
  const char* text;
  int16_t bottom_row;
};

class refusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refusals, reach_the_message_box) {
  const auto options = parse_k1_options(GetParam().options);
  ASSERT_TRUE(options);
  k1_bench bench;  // a good K1 makes the file
  bench.receive(bank_kinds[1], "single.K1");
  k1_bench other(*options);
  other.tm.dir.write("single.K1", bench.tm.dir.read("single.K1"));
  other.send("single.K1", GetParam().memory, 0x00);
  EXPECT_EQ(other.p.st.message_text, GetParam().text);
  EXPECT_EQ(other.p.st.message_box_bottom_row, GetParam().bottom_row);
}

// The missing card matters just for memory 1, so that case sends there and the others to internal
// memory. The two-part time-out text needs the box one row deeper, 18 instead of 17.
INSTANTIATE_TEST_SUITE_P(all, refusals,
                         ::testing::Values(refusal_case{"protect", "protect", 0, "    K1 is Write Protected", 17},
                                           refusal_case{"nocard", "nocard", 1, "    No RAM Card Installed!", 17},
                                           refusal_case{"silent", "silent", 0,
                                                        "     Time out Error...           K1 not Responding", 18}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(emulated_k1_exchange, receiving_from_a_missing_card_says_so) {
  k1_options options;
  options.card = false;
  k1_bench bench(options);
  bench.receive(bank_kinds[3], "ext.K1");  // All Data External
  EXPECT_FALSE(std::filesystem::exists(bench.tm.dir.path() / "ext.K1"));
  EXPECT_EQ(bench.p.st.message_text, "    K1 not Responding...        No RAM Card Installed.");
  EXPECT_EQ(bench.p.st.message_box_bottom_row, 18);
}

TEST(emulated_k1_exchange, a_stalling_dump_is_not_saved) {
  k1_options options;
  options.stall = 1500;
  options.sensing = true;
  k1_bench bench(options);
  bench.receive(bank_kinds[1], "single.K1");
  EXPECT_FALSE(std::filesystem::exists(bench.tm.dir.path() / "single.K1"));
  EXPECT_EQ(bench.p.st.message_text, "    K1 not Responding... ");
}

TEST(emulated_k1_exchange, the_presence_check_finds_the_k1_and_misses_a_silent_one) {
  k1_bench present;
  EXPECT_EQ(check_k1_presence(present.p.mpu, present.p.m), presence_outcome::answered);
  // Silence is fixed when the emulator is built, so the second half of the test needs a bench of
  // its own.
  k1_options options;
  options.silent = true;
  k1_bench absent(options);
  EXPECT_EQ(check_k1_presence(absent.p.mpu, absent.p.m), presence_outcome::silent);
}

}  // namespace
}  // namespace k1
