#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/transfer.h"
#include "exchange_fixture.h"

namespace k1 {
namespace {

using testing::exchange_fixture;
using testing::k1_block;
using testing::k1_write_answer;

constexpr const char* file_name = "bank.K1";

// Bank files as the receive flow writes them.
std::vector<uint8_t> single_file(uint8_t memory = 0, uint8_t bank = 0) {
  auto f = k1_block(memory, bank, 3);
  f.push_back(0x00);
  return f;
}

std::vector<uint8_t> all_data_file(uint8_t memory = 0) {
  std::vector<uint8_t> f;
  for (uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) {
    const auto block = k1_block(memory, bank, bank);
    f.insert(f.end(), block.begin(), block.end());
  }
  f[7] = 0x00;
  f.push_back(' ');
  return f;
}

struct send_fixture : exchange_fixture {
  send_fixture() { open_bottom_bar(); }

  // The file check has opened the file and set the target.
  void open(const std::vector<uint8_t>& contents, int16_t memory, int16_t bank, bool command_line = false) {
    tm.dir.write(file_name, contents);
    tm.files.open_binary(1, file_name);
    p.st.all_data_flag = contents.size() > size_t(all_data_threshold) ? true_flag : false_flag;
    p.st.memory_byte = memory;
    p.st.bank_start_number = bank;
    p.st.command_line_send_flag = command_line ? true_flag : false_flag;
    p.st.transfer_label = command_line ? "Command Line Process" : "External 'i' Bank";
  }
  // Gaps between the start of one sent byte and the next of more than a
  // millisecond, as (index of the byte before the gap, seconds).
  std::vector<std::pair<size_t, double>> gaps() const {
    std::vector<std::pair<size_t, double>> out;
    for (size_t i = 1; i < link.sent.size(); ++i) {
      const double gap = link.sent[i].when - link.sent[i - 1].when;
      if (gap > 0.001) out.emplace_back(i - 1, gap);
    }
    return out;
  }
};

struct replacement_case {
  const char* name;
  bool all_data;
  uint8_t file_memory;
  uint8_t file_bank;
  int16_t memory;
  int16_t bank;
  bool command_line;
  // Offsets that go out changed, and what they carry.
  std::vector<std::pair<size_t, uint8_t>> changed;
};

class replacements : public send_fixture, public ::testing::WithParamInterface<replacement_case> {};

TEST_P(replacements, change_only_the_target_bytes_of_the_headers) {
  const replacement_case c = GetParam();
  auto contents = c.all_data ? all_data_file(c.file_memory) : single_file(c.file_memory, c.file_bank);
  if (!c.all_data && c.file_bank == multi_bank) {
    contents = k1_block(c.file_memory, c.file_bank, 9);
    contents.push_back(0x00);
  }
  open(contents, c.memory, c.bank, c.command_line);
  send_bank(p);

  auto expected = contents;
  for (const auto& [offset, value] : c.changed) expected[offset] = value;
  EXPECT_EQ(link.sent_bytes(), expected);
  // The file itself stays as it was.
  EXPECT_EQ(tm.dir.read(file_name), contents);
}

INSTANTIATE_TEST_SUITE_P(
    all, replacements,
    ::testing::Values(
        replacement_case{"single_I_to_external_i", false, 0, 0x00, 1, 0x20, false, {{6, 0x01}, {7, 0x20}}},
        replacement_case{"multi_to_multi_external", false, 0, 0x40, 1, 0x40, false, {{6, 0x01}}},
        replacement_case{"single_e_to_internal_I", false, 1, 0x20, 0, 0x00, false, {{6, 0x00}, {7, 0x00}}},
        // Every message of an All Data bank goes to the chosen memory.
        replacement_case{"all_data_to_external", true, 0, 0, 1, 0x00, false, {{6, 1}, {2831, 1}, {5656, 1}}},
        replacement_case{"all_data_to_internal", true, 1, 0, 0, 0x40, false, {{6, 0}, {2831, 0}, {5656, 0}}},
        replacement_case{"command_line_single", false, 0, 0x00, 1, 0x20, true, {}},
        replacement_case{"command_line_all_data", true, 0, 0, 1, 0x40, true, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(send_fixture, an_all_data_bank_pauses_twice_a_full_second_after_each_inner_block_has_left) {
  open(all_data_file(), 0, 0);
  send_bank(p);
  const auto g = gaps();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].first, 2824u);
  EXPECT_EQ(g[1].first, 5649u);
  for (const auto& [at, gap] : g) EXPECT_GE(gap, midi_byte_seconds + 1.0 - 1e-9) << at;
  EXPECT_EQ(link.sent.size(), size_t(all_data_file_length));
  EXPECT_EQ(p.st.message_text, "    Write Successful...");
}

TEST_F(send_fixture, a_command_line_send_of_all_data_makes_no_pause) {
  open(all_data_file(), 0, 0, true);
  p.st.all_data_flag = false_flag;  // the command-line send does not classify
  send_bank(p);
  EXPECT_TRUE(gaps().empty());
}

TEST_F(send_fixture, a_refused_first_block_is_reported_although_the_third_is_written) {
  answer_for = [](int n) { return k1_write_answer(n == 0 ? 0x41 : 0x40); };
  open(all_data_file(), 1, 0);
  send_bank(p);
  ASSERT_EQ(dumps_received.size(), 3u);
  EXPECT_EQ(p.st.message_text, "    Data Send Error!");
  EXPECT_EQ(p.st.message_box_bottom_row, 17);
}

TEST_F(send_fixture, an_unanswered_inner_block_is_a_time_out_though_the_last_is_written) {
  answer_for = [](int n) { return n == 1 ? std::vector<uint8_t>{} : k1_write_answer(0x40); };
  open(all_data_file(), 0, 0);
  send_bank(p);
  EXPECT_EQ(p.st.message_text, "     Time out Error...           K1 not Responding");
  EXPECT_EQ(p.st.message_box_bottom_row, 18);
}

TEST_F(send_fixture, shows_what_it_sends_in_the_bottom_bar_and_clears_the_send_flag) {
  p.st.send_active_flag = true_flag;
  open(single_file(), 1, 0x20);
  send_bank(p);
  std::string bar;
  for (int r = 20; r <= 24; ++r) bar += tm.row(r);
  EXPECT_NE(bar.find("Sending Data as External 'i' Bank..."), std::string::npos) << bar;
  EXPECT_EQ(p.st.send_active_flag, false_flag);
}

struct answer_case {
  uint8_t code;
  const char* text;
};

class write_answers : public send_fixture, public ::testing::WithParamInterface<answer_case> {};

TEST_P(write_answers, become_the_message) {
  answer_for = [](int) { return k1_write_answer(GetParam().code); };
  open(single_file(), 0, 0);
  send_bank(p);
  EXPECT_EQ(p.st.message_text, GetParam().text);
  EXPECT_EQ(p.st.message_box_bottom_row, 17);
  EXPECT_EQ(p.mpu.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(all, write_answers,
                         ::testing::Values(answer_case{0x40, "    Write Successful..."},
                                           answer_case{0x41, "    Data Send Error!"},
                                           answer_case{0x42, "    K1 is Write Protected"},
                                           answer_case{0x43, "    No RAM Card Installed!"},
                                           answer_case{0x44, "   Unknown Error Detected!"},
                                           answer_case{0x00, "   Unknown Error Detected!"}));

TEST_F(send_fixture, no_answer_within_ten_seconds_is_a_time_out) {
  answer_for = [](int) { return std::vector<uint8_t>{}; };
  open(single_file(), 0, 0);
  send_bank(p);
  const double last_byte = link.sent.back().when;
  EXPECT_EQ(p.st.message_text, "     Time out Error...           K1 not Responding");
  EXPECT_EQ(p.st.message_box_bottom_row, 18);
  EXPECT_GE(tm.clock.now() - last_byte, 10.0);
  EXPECT_LT(tm.clock.now() - last_byte, 10.1);
}

// What lies on the wire before and inside the answer must not change it.
struct noisy_answer_case {
  const char* name;
  std::vector<uint8_t> bytes;
  double spacing;
};

class noisy_answers : public send_fixture, public ::testing::WithParamInterface<noisy_answer_case> {};

TEST_P(noisy_answers, still_give_the_k1_code) {
  answer_for = [](int) { return std::vector<uint8_t>{}; };
  link.on_message = [this](const std::vector<uint8_t>&, double sent_at) {
    link.arrive(sent_at + 0.01, GetParam().bytes, GetParam().spacing);
  };
  open(single_file(), 0, 0);
  send_bank(p);
  EXPECT_EQ(p.st.message_text, "    K1 is Write Protected");
}

INSTANTIATE_TEST_SUITE_P(
    all, noisy_answers,
    ::testing::Values(
        noisy_answer_case{"active_sensing_inside", {0xFE, 0xF0, 0xFE, 0x40, 0xF8, 0x00, 0xFE, 0x42, 0x00, 0x03, 0xF7}, midi_byte_seconds},
        noisy_answer_case{"slow_link", {0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}, 0.2},
        noisy_answer_case{"other_message_first", {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7, 0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}, midi_byte_seconds},
        noisy_answer_case{"cut_message_first", {0xF0, 0x43, 0x10, 0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}, midi_byte_seconds}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(send_fixture, a_file_longer_than_the_area_is_not_sent_at_all) {
  auto contents = all_data_file();
  contents.push_back(0x00);
  open(contents, 0, 0);
  send_bank(p);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(p.st.message_text, "   File too long! Not sent");
  EXPECT_EQ(p.st.message_box_bottom_row, 17);
}

TEST_F(send_fixture, a_short_file_sends_only_its_own_bytes) {
  std::fill(p.st.all_data_area.begin(), p.st.all_data_area.end(), uint8_t(0x55));
  const std::vector<uint8_t> contents = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00, 0xF7};
  open(contents, 0, 0);
  send_bank(p);
  EXPECT_EQ(link.sent_bytes(), contents);
}

}  // namespace
}  // namespace k1
