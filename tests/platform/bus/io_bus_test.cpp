#include "platform/bus/io_bus.h"

#include <gtest/gtest.h>

#include "platform/bus/pic8259.h"

namespace k1 {
namespace {

struct bus_fixture : ::testing::Test {
  virtual_clock clock;
  io_bus bus{clock};
  int taken = 0;
  void SetUp() override {
    bus.set_vector(10, [this] {
      ++taken;
      bus.write_port(pic_command_port, pic_end_of_interrupt);
    });
    bus.write_port(pic_mask_port, uint8_t(pic_start_mask & ~0x04));  // line 2 on
  }
};

TEST_F(bus_fixture, an_empty_bus_reads_all_ones) { EXPECT_EQ(bus.read_port(0x330), 0xFF); }

TEST_F(bus_fixture, a_request_raised_with_interrupts_off_is_taken_when_they_are_restored) {
  const bool saved = bus.save_and_disable_interrupts();
  bus.request_interrupt(2);
  bus.service();
  (void)bus.read_port(0x331);
  EXPECT_EQ(taken, 0);
  bus.restore_interrupts(saved);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(bus.pic().in_service(), 0);
}

// A port access on a bus with nothing but the 8259 takes the quick way;
// a request waiting there is still taken first.
TEST_F(bus_fixture, a_request_on_a_bus_with_no_card_is_taken_at_the_next_port_access) {
  bus.request_interrupt(2);
  EXPECT_EQ(bus.read_port(0x331), 0xFF);
  EXPECT_EQ(taken, 1);
  bus.request_interrupt(2);
  bus.write_port(0x330, 0x00);
  EXPECT_EQ(taken, 2);
}

TEST_F(bus_fixture, a_masked_line_is_never_taken_until_it_is_unmasked) {
  bus.request_interrupt(5);
  bus.service();
  int on_five = 0;
  bus.set_vector(13, [&] { ++on_five; });
  bus.service();
  EXPECT_EQ(on_five, 0);
  bus.write_port(pic_mask_port, uint8_t(bus.read_port(pic_mask_port) & ~0x20));
  bus.service();
  EXPECT_EQ(on_five, 1);
}

TEST_F(bus_fixture, a_line_with_no_handler_gets_an_end_of_interrupt_and_does_not_block_others) {
  bus.set_vector(10, nullptr);
  bus.request_interrupt(2);
  bus.service();
  EXPECT_EQ(bus.pic().end_of_interrupts(), 1u);
  EXPECT_EQ(bus.pic().in_service(), 0);
}

TEST_F(bus_fixture, a_detached_device_no_longer_answers) {
  struct fixed : port_device {
    uint8_t read_port(uint16_t) override { return 0x12; }
    void write_port(uint16_t, uint8_t) override {}
    void advance(double) override {}
  } device;
  bus.attach(0x300, 0x301, device);
  // 0x301 answers, so the end of the attached range is inclusive.
  EXPECT_EQ(bus.read_port(0x301), 0x12);
  bus.detach(device);
  EXPECT_EQ(bus.read_port(0x301), 0xFF);
}

}  // namespace
}  // namespace k1
