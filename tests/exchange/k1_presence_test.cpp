#include <gtest/gtest.h>

#include <vector>

#include "exchange/transfer.h"
#include "exchange_fixture.h"

namespace k1 {
namespace {

using testing::exchange_fixture;

using presence = exchange_fixture;

TEST_F(presence, an_answering_k1_leaves_no_message_and_no_input) {
  link.on_message = [this](const std::vector<uint8_t>&, double sent_at) {
    link.reply(sent_at + 0.002, {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7});
  };
  check_k1_presence(p);
  EXPECT_EQ(link.sent_bytes(), (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x60, 0xF7}));
  EXPECT_EQ(p.st.message_text, "");
  // Nothing of the answer is left for the next exchange to trip over.
  testing::run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.1);
  EXPECT_EQ(p.mpu.count(), 0);
}

TEST_F(presence, a_silent_k1_gets_the_three_line_message_after_two_seconds) {
  const double start = tm.clock.now();
  check_k1_presence(p);
  EXPECT_EQ(p.st.message_text, "  K1 not Responding...        Make sure that RCV CH =1    and RCV EXCL =ON");
  EXPECT_EQ(p.st.message_box_bottom_row, 19);
  EXPECT_GE(tm.clock.now() - start, 2.0);
  EXPECT_LT(tm.clock.now() - start, 2.1);
}

}  // namespace
}  // namespace k1
