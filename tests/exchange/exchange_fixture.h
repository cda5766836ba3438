#pragma once
// A PC with the driver installed on a card whose MIDI side is a scripted
// K1: it answers block requests with dumps and block dumps with write
// answers, each as the test says.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "platform/bus/mpu401_card.h"
#include "program/program.h"
#include "support/fake_link.h"
#include "support/test_machine.h"

namespace k1::testing {

// A full block dump as the K1 sends it: F0 40 00 21 00 03, its own two
// header bytes, 32 records whose bytes count up from `seed`, each closed
// by its checksum, F7.
inline std::vector<uint8_t> k1_block(uint8_t memory, uint8_t bank, int seed = 0) {
  const int record_size = bank == multi_bank ? multi_record_size : single_record_size;
  std::vector<uint8_t> out = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank};
  for (int i = 0; i < records_per_block * record_size; ++i) out.push_back(uint8_t((seed + i) & 0x7F));
  out.push_back(0xF7);
  for (int r = 0; r < records_per_block; ++r) {
    const auto record = std::span<uint8_t>(out).subspan(size_t(header_size + r * record_size), size_t(record_size));
    record.back() = patch_record_checksum(record);
  }
  return out;
}

// The block with the checksum of record `index` (0 to 31) made wrong.
inline std::vector<uint8_t> with_bad_record(std::vector<uint8_t> block, int index) {
  const int record_size = block[7] == multi_bank ? multi_record_size : single_record_size;
  const size_t last = size_t(header_size + (index + 1) * record_size - 1);
  block[last] = uint8_t((block[last] + 1) & 0x7F);
  return block;
}

inline std::vector<uint8_t> k1_write_answer(uint8_t code) { return {0xF0, 0x40, 0x00, code, 0x00, 0x03, 0xF7}; }

struct exchange_fixture : ::testing::Test {
  exchange_fixture() {
    p.st.allocate_tables();
    p.kit.init_windows(4);
    EXPECT_EQ(p.mpu.mpu_install(0x330, 2), 1);
    EXPECT_EQ(p.mpu.mpu_command(0x3F), 1);
    p.mpu.mpu_select_sink(sink_kind::buffer);
    p.st.mpu_present_flag = true_flag;
    link.on_message = [this](const std::vector<uint8_t>& message, double sent_at) { answer(message, sent_at); };
  }

  // The bottom bar the flows work in.
  void open_bottom_bar() { p.kit.open_window(1, 19, 80, 25, 137, 49, "", p.st.menu_save_area, 3); }

  // What the scripted K1 sends for the n-th block request (from 0); an
  // empty answer is silence.
  std::function<std::vector<uint8_t>(uint8_t memory, uint8_t bank, int n)> dump_for =
      [](uint8_t memory, uint8_t bank, int n) { return k1_block(memory, bank, n * 11); };
  // What it answers to the n-th block dump it receives (from 0).
  std::function<std::vector<uint8_t>(int n)> answer_for = [](int) { return k1_write_answer(0x40); };
  double reply_delay = 0.005;

  std::vector<std::vector<uint8_t>> block_requests;
  std::vector<std::vector<uint8_t>> dumps_received;

  void answer(const std::vector<uint8_t>& message, double sent_at) {
    if (message.size() == 9 && message[3] == 0x01) {
      block_requests.push_back(message);
      const auto dump = dump_for(message[6], message[7], int(block_requests.size()) - 1);
      if (!dump.empty()) link.reply(sent_at + reply_delay, dump);
    } else if (message.size() > 8 && message[3] == 0x21) {
      dumps_received.push_back(message);
      const auto reply = answer_for(int(dumps_received.size()) - 1);
      if (!reply.empty()) link.reply(sent_at + reply_delay, reply);
    }
  }

  test_machine tm;
  fake_link link;
  std::unique_ptr<mpu401_card> card = std::make_unique<mpu401_card>(tm.bus, &link);
  program p{tm.m};
};

}  // namespace k1::testing
