// The message box's texts as one line, for where there is no box.
#include <gtest/gtest.h>

#include "exchange/exchange_report.h"
#include "exchange/receive_bank.h"
#include "exchange/send_bank.h"

namespace k1 {
namespace {

TEST(message_line, each_row_of_the_box_is_trimmed_and_joined_by_one_blank) {
  struct line_case {
    k1_message message;
    const char* line;
  };
  const line_case cases[] = {
      {{"    K1 is Write Protected", 17}, "K1 is Write Protected"},
      {{"     Time out Error...           K1 not Responding", 18}, "Time out Error... K1 not Responding"},
      {{"    K1 not Responding...        No RAM Card Installed.", 18}, "K1 not Responding... No RAM Card Installed."},
      {{"  K1 not Responding...        Make sure that RCV CH =1    and RCV EXCL =ON", 19},
       "K1 not Responding... Make sure that RCV CH =1 and RCV EXCL =ON"},
      // A word cut at the row's end stays cut, as the box shows it.
      {{"123456789012345678901234567890", 18}, "1234567890123456789012345678 90"},
      {{"      MPU co-processor            NOT FOUND", 18}, "MPU co-processor NOT FOUND"},
      {{"", 17}, ""},
      {{"                            ", 17}, ""},
  };
  for (const line_case& c : cases) EXPECT_EQ(message_line(c.message), c.line) << c.message.text;
}

// Every text the exchange makes reads as one line with no blank at
// either end and none doubled.
TEST(message_line, every_receive_and_send_report_reads_cleanly) {
  std::vector<k1_message> messages;
  for (int o = int(receive_outcome::received); o <= int(receive_outcome::bad_data); ++o) {
    for (uint8_t memory : {internal_memory, external_memory}) {
      receive_result r;
      r.outcome = receive_outcome(o);
      r.memory_byte = memory;
      r.all_data = true;
      r.bad_record = 9;
      r.bad_bank_start = second_single_bank;
      messages.push_back(receive_report(r));
    }
  }
  for (int o = int(send_outcome::written); o <= int(send_outcome::looped); ++o) {
    for (int code : {0x40, 0x41, 0x42, 0x43, 0x7F}) {
      send_result r;
      r.outcome = send_outcome(o);
      r.code = uint8_t(code);
      messages.push_back(send_report(r));
    }
  }
  for (const k1_message& m : messages) {
    const std::string line = message_line(m);
    if (m.text.empty()) continue;
    ASSERT_FALSE(line.empty()) << m.text;
    EXPECT_NE(line.front(), ' ') << m.text;
    EXPECT_NE(line.back(), ' ') << m.text;
    EXPECT_EQ(line.find("  "), std::string::npos) << m.text;
  }
}

}  // namespace
}  // namespace k1
