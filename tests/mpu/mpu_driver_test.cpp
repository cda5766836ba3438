#include "mpu/mpu_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bus/mpu401_card.h"
#include "platform/bus/pic8259.h"
#include "support/fake_link.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

using testing::fake_link;
using testing::run_bus_until;
using testing::test_machine;

constexpr double tolerance = 1e-9;

std::vector<uint8_t> counting_bytes(size_t n, int first = 0) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(size_t(first) + i * 13);
  return out;
}

// A PC with the card on `irq` and a driver that has not been installed.
struct driver_fixture : ::testing::Test {
  explicit driver_fixture(int irq = 2) : card(tm.bus, &link, irq) {}
  test_machine tm;
  fake_link link;
  mpu401_card card;
  mpu_driver mpu{tm.bus};

  // Start-up's order: install, UART mode, buffer sink.
  void install_for_exchange() {
    ASSERT_EQ(mpu.mpu_install(0x330, int16_t(card.irq())), 1);
    ASSERT_EQ(mpu.mpu_command(mpu401::command_uart_mode), 1);
    mpu.mpu_select_sink(sink_kind::buffer);
  }
  void run_for(double seconds) { run_bus_until(tm.clock, tm.bus, tm.clock.now() + seconds); }
  std::vector<uint8_t> take_all() {
    std::vector<uint8_t> out;
    for (int16_t b = mpu.mpu_get_byte(); b >= 0; b = mpu.mpu_get_byte()) out.push_back(uint8_t(b));
    return out;
  }
};

TEST_F(driver_fixture, an_empty_buffer_answers_minus_one_and_changes_nothing) {
  install_for_exchange();
  const uint64_t reads = tm.bus.port_reads();
  const int read_index = mpu.read_index();
  const int write_index = mpu.write_index();
  EXPECT_EQ(mpu.mpu_get_byte(), -1);
  EXPECT_EQ(mpu.count(), 0);
  EXPECT_EQ(mpu.read_index(), read_index);
  EXPECT_EQ(mpu.write_index(), write_index);
  EXPECT_EQ(tm.bus.port_reads(), reads);
}

TEST_F(driver_fixture, a_byte_ff_is_returned_as_255) {
  install_for_exchange();
  link.arrive(tm.clock.now(), {0xFF, 0x00});
  run_for(0.01);
  EXPECT_EQ(mpu.mpu_get_byte(), 255);
  EXPECT_EQ(mpu.mpu_get_byte(), 0);
}

TEST_F(driver_fixture, the_ring_keeps_order_across_its_wrap_and_comes_back_to_the_start) {
  install_for_exchange();
  mpu.mpu_clear_input();  // the probe's version byte went through the ring
  const auto first = counting_bytes(1000);
  link.arrive(tm.clock.now(), first);
  run_for(1.0);
  EXPECT_EQ(take_all(), first);
  // A full ring that starts 1000 places in and wraps.
  const auto second = counting_bytes(mpu_receive_buffer_size, 5);
  link.arrive(tm.clock.now(), second);
  run_for(1.5);
  EXPECT_EQ(mpu.count(), mpu_receive_buffer_size);
  EXPECT_FALSE(mpu.overflowed());
  EXPECT_EQ(take_all(), second);
  EXPECT_EQ(mpu.read_index(), 1000);
  EXPECT_EQ(mpu.write_index(), 1000);

  mpu.mpu_clear_input();
  const auto third = counting_bytes(mpu_receive_buffer_size, 9);
  link.arrive(tm.clock.now(), third);
  run_for(1.5);
  EXPECT_EQ(take_all(), third);
  EXPECT_EQ(mpu.read_index(), 0);
  EXPECT_EQ(mpu.write_index(), 0);
}

TEST_F(driver_fixture, a_full_ring_keeps_its_bytes_drops_new_ones_and_says_so) {
  install_for_exchange();
  const auto bytes = counting_bytes(mpu_receive_buffer_size + 2);
  link.arrive(tm.clock.now(), bytes);
  run_for(1.5);
  EXPECT_TRUE(mpu.overflowed());
  const std::vector<uint8_t> kept(bytes.begin(), bytes.begin() + mpu_receive_buffer_size);
  EXPECT_EQ(take_all(), kept);
  mpu.mpu_clear_input();
  EXPECT_FALSE(mpu.overflowed());
}

// A link that delivers far faster than MIDI, ahead of an answer: the card
// keeps to its bound while the program waits, the loss is reported as an
// overflow, and once the input is cleared nothing of the burst or of the
// answer behind it is left to be taken for the next answer. Data bytes:
// real-time ones the card would give up for the answer's.
TEST_F(driver_fixture, a_burst_ahead_of_an_answer_is_reported_cleared_and_the_next_answer_comes_exactly) {
  install_for_exchange();
  mpu.mpu_clear_input();
  const std::vector<uint8_t> answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7};
  constexpr size_t burst = 400000;
  link.arrive(tm.clock.now(), std::vector<uint8_t>(burst, 0x11), 0.0);
  link.reply(tm.clock.now(), answer);
  size_t most_held = 0;
  const double until = tm.clock.now() + 2.0;
  while (tm.clock.now() < until) {
    tm.m.poll(wait_reason::timed);
    take_all();
    most_held = std::max(most_held, card.bytes_held());
  }
  EXPECT_LE(most_held, mpu401::receive_capacity);
  EXPECT_TRUE(mpu.overflowed());

  mpu.mpu_clear_input();
  EXPECT_FALSE(mpu.overflowed());
  EXPECT_EQ(card.bytes_held(), 0u);
  EXPECT_EQ(link.scheduled(), 0u);
  link.reply(tm.clock.now() + 0.01, answer);
  run_for(0.1);
  EXPECT_EQ(take_all(), answer);
  EXPECT_FALSE(mpu.overflowed());
}

TEST_F(driver_fixture, install_when_installed_touches_no_port_and_selects_the_discard_sink) {
  install_for_exchange();
  const uint64_t reads = tm.bus.port_reads();
  const uint64_t writes = tm.bus.port_writes();
  EXPECT_EQ(mpu.mpu_install(0x300, 5), 1);
  EXPECT_EQ(tm.bus.port_reads(), reads);
  EXPECT_EQ(tm.bus.port_writes(), writes);
  EXPECT_EQ(mpu.irq(), 2);
  link.arrive(tm.clock.now(), {0x42});
  run_for(0.01);
  EXPECT_EQ(mpu.mpu_get_byte(), -1);
}

TEST_F(driver_fixture, uninstall_when_not_installed_touches_no_port) {
  const uint64_t reads = tm.bus.port_reads();
  const uint64_t writes = tm.bus.port_writes();
  mpu.mpu_uninstall();
  EXPECT_FALSE(mpu.installed());
  EXPECT_EQ(tm.bus.port_reads(), reads);
  EXPECT_EQ(tm.bus.port_writes(), writes);
}

TEST_F(driver_fixture, uninstall_masks_the_line_resets_the_card_and_gives_the_vector_back) {
  int earlier = 0;
  tm.bus.set_vector(10, [&] { ++earlier; });
  install_for_exchange();
  mpu.mpu_uninstall();
  EXPECT_FALSE(mpu.installed());
  EXPECT_FALSE(card.uart_mode());
  EXPECT_EQ(tm.bus.pic().mask(), pic_start_mask);
  tm.bus.get_vector(10)();
  EXPECT_EQ(earlier, 1);
}

TEST(driver_without_card, install_gives_up_within_the_poll_limits_and_puts_everything_back) {
  test_machine tm;
  mpu_driver mpu(tm.bus);
  int earlier = 0;
  tm.bus.set_vector(10, [&] { ++earlier; });
  const uint64_t reads = tm.bus.port_reads();
  EXPECT_EQ(mpu.mpu_install(0x330, 2), 0);
  EXPECT_FALSE(mpu.installed());
  // Three commands wait for a ready status, plus the reset's data read and
  // the two reads of the mask register.
  EXPECT_LE(tm.bus.port_reads() - reads, uint64_t(3 * mpu_poll_limit + 3));
  EXPECT_EQ(tm.bus.pic().mask(), pic_start_mask);
  tm.bus.get_vector(10)();
  EXPECT_EQ(earlier, 1);
}

TEST(driver_without_card, put_byte_and_command_fail_after_the_poll_limit) {
  test_machine tm;
  mpu_driver mpu(tm.bus);
  const uint64_t writes = tm.bus.port_writes();
  EXPECT_EQ(mpu.mpu_put_byte(0x90), 0);
  EXPECT_EQ(mpu.mpu_command(mpu401::command_reset), 0);
  EXPECT_EQ(tm.bus.port_writes(), writes);
  EXPECT_TRUE(tm.bus.interrupts_enabled());
}

TEST_F(driver_fixture, a_stray_byte_during_the_acknowledge_wait_reaches_the_sink) {
  install_for_exchange();
  mpu.mpu_command(mpu401::command_reset);  // back to the intelligent mode
  // Interrupts off, so the version byte stays in the card for the next wait.
  tm.bus.disable_interrupts();
  ASSERT_EQ(mpu.mpu_command(mpu401::command_version), 1);
  EXPECT_EQ(card.bytes_waiting(), 1u);
  EXPECT_EQ(mpu.mpu_command(mpu401::command_uart_mode), 1);
  tm.bus.enable_interrupts();
  EXPECT_EQ(mpu.mpu_get_byte(), mpu401::version);
  EXPECT_EQ(mpu.mpu_get_byte(), -1);
}

TEST_F(driver_fixture, a_callers_sink_gets_each_byte) {
  install_for_exchange();
  std::vector<uint8_t> got;
  mpu.mpu_select_sink([&](uint8_t b) { got.push_back(b); });
  link.arrive(tm.clock.now(), {0x90, 0x3C, 0x64});
  run_for(0.01);
  EXPECT_EQ(got, (std::vector<uint8_t>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(mpu.count(), 0);
}

TEST_F(driver_fixture, an_interrupt_with_no_byte_waiting_is_chained_without_end_of_interrupt) {
  int earlier = 0;
  tm.bus.set_vector(10, [&] { ++earlier; });
  install_for_exchange();
  const uint64_t eois = tm.bus.pic().end_of_interrupts();
  tm.bus.request_interrupt(2);
  tm.bus.service();
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(tm.bus.pic().end_of_interrupts(), eois);
}

TEST_F(driver_fixture, bytes_reach_the_ring_while_the_program_pauses) {
  install_for_exchange();
  const auto bytes = counting_bytes(500);
  link.arrive(tm.clock.now() + 0.1, bytes);
  tm.m.pause(1);
  EXPECT_EQ(take_all(), bytes);
}

// Bytes that reach the ring as the polling point looks around are the
// caller's to take at once; only with nothing new does it block.
TEST_F(driver_fixture, a_polling_point_that_brings_bytes_returns_without_blocking) {
  install_for_exchange();
  mpu.mpu_clear_input();
  const double arrival = tm.clock.now() + 0.01;
  link.arrive(arrival, {0x01, 0x02});
  // The program was busy while they came.
  tm.clock.advance_to(arrival + 0.005);
  const int waits = tm.host.waits;
  tm.m.poll(wait_reason::timed);
  EXPECT_EQ(tm.host.waits, waits);
  EXPECT_EQ(take_all(), (std::vector<uint8_t>{0x01, 0x02}));
  tm.m.poll(wait_reason::timed);
  EXPECT_EQ(tm.host.waits, waits + 1);
}

TEST_F(driver_fixture, no_interrupt_reaches_the_ring_while_interrupts_are_off) {
  install_for_exchange();
  const bool saved = tm.bus.save_and_disable_interrupts();
  link.arrive(tm.clock.now(), {0x11, 0x22});
  run_for(0.01);
  EXPECT_EQ(mpu.count(), 0);
  tm.bus.restore_interrupts(saved);
  EXPECT_EQ(take_all(), (std::vector<uint8_t>{0x11, 0x22}));
}

TEST_F(driver_fixture, put_byte_on_a_live_card_loses_nothing_and_keeps_the_wire_pace) {
  install_for_exchange();
  const auto block = counting_bytes(2825);
  const double start = tm.clock.now();
  for (uint8_t b : block) ASSERT_EQ(mpu.mpu_put_byte(b), 1);
  ASSERT_EQ(mpu.mpu_flush_output(), 1);
  EXPECT_EQ(link.sent_bytes(), block);
  for (size_t i = 1; i < link.sent.size(); ++i) {
    ASSERT_GE(link.sent[i].when - link.sent[i - 1].when, midi_byte_seconds - tolerance);
  }
  // The flush returns once the last byte has left the wire.
  EXPECT_GE(tm.clock.now(), start + 2825 * midi_byte_seconds - tolerance);
}

// Every hand-over to the link: how many bytes, the first one's slot on the
// wire, and when it happened.
struct recording_link final : midi_link {
  explicit recording_link(const clock& c) : time(c) {}
  struct block {
    size_t count;
    double first_slot;
    double at;
  };
  bool send(uint8_t byte, double when) override { return send_block(&byte, 1, when) == 1; }
  size_t send_block(const uint8_t* b, size_t n, double first_slot) override {
    blocks.push_back({n, first_slot, time.now()});
    bytes.insert(bytes.end(), b, b + n);
    return n;
  }
  size_t receive(double, uint8_t*, size_t) override { return 0; }
  std::string name() const override { return "recording link"; }
  const clock& time;
  std::vector<block> blocks;
  std::vector<uint8_t> bytes;
};

struct sending_fixture : ::testing::Test {
  test_machine tm;
  recording_link link{tm.clock};
  mpu401_card card{tm.bus, &link};
  mpu_driver mpu{tm.bus};
  void SetUp() override {
    ASSERT_EQ(mpu.mpu_install(0x330, 2), 1);
    ASSERT_EQ(mpu.mpu_command(mpu401::command_uart_mode), 1);
  }
  // Each of the card's sleeps for the wire wakes this much late.
  void sleeps_overshoot_by(double late) {
    tm.bus.set_sleeper([this, late](double until) { tm.clock.advance_to(until + late); });
  }
};

struct lateness_case {
  const char* name;
  double overshoot;
};

class late_wake_ups : public sending_fixture, public ::testing::WithParamInterface<lateness_case> {};

// Slots count from the message's first byte: a late wake-up sends every
// byte already due in one write and the schedule holds, so a bank takes
// its wire time however the sleeps overshoot. No byte leaves before its
// slot.
TEST_P(late_wake_ups, never_add_up_and_send_every_due_byte_in_one_write) {
  sleeps_overshoot_by(GetParam().overshoot);
  const auto block = counting_bytes(3000);
  const double start = tm.clock.now();
  for (uint8_t b : block) ASSERT_EQ(mpu.mpu_put_byte(b), 1);
  ASSERT_EQ(mpu.mpu_flush_output(), 1);
  EXPECT_EQ(link.bytes, block);

  size_t before = 0;
  for (const recording_link::block& b : link.blocks) {
    ASSERT_NEAR(b.first_slot, start + double(before) * midi_byte_seconds, tolerance) << "after byte " << before;
    ASSERT_GE(b.at, b.first_slot + double(b.count - 1) * midi_byte_seconds - tolerance) << "after byte " << before;
    before += b.count;
  }
  // Far fewer writes than bytes.
  EXPECT_LT(link.blocks.size(), block.size() / 3);
  const double wire = double(block.size()) * midi_byte_seconds;
  EXPECT_GE(tm.clock.now() - start, wire - tolerance);
  EXPECT_LE(tm.clock.now() - start, wire + mpu401::pacing_quantum + GetParam().overshoot + tolerance);
}

INSTANTIATE_TEST_SUITE_P(sleeps, late_wake_ups,
                         ::testing::Values(lateness_case{"on_time", 0.0}, lateness_case{"two_bytes_late", 0.0007},
                                           lateness_case{"twenty_milliseconds_late", 0.020}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(sending_fixture, after_a_gap_between_messages_the_wire_starts_afresh) {
  ASSERT_EQ(mpu.mpu_put_byte(0xF0), 1);
  ASSERT_EQ(mpu.mpu_flush_output(), 1);
  tm.clock.advance(1.0);
  const double resumed = tm.clock.now();
  ASSERT_EQ(mpu.mpu_put_byte(0xF7), 1);
  ASSERT_EQ(mpu.mpu_flush_output(), 1);
  ASSERT_EQ(link.blocks.size(), 2u);
  EXPECT_EQ(link.blocks[1].first_slot, resumed);
}

// What the driver has written goes out before the program blocks, even
// when it stopped in the middle of catching up with late slots.
TEST_F(sending_fixture, bytes_taken_while_catching_up_leave_before_the_program_waits) {
  sleeps_overshoot_by(0.005);
  for (uint8_t b : counting_bytes(40)) ASSERT_EQ(mpu.mpu_put_byte(b), 1);
  ASSERT_LT(link.bytes.size(), 40u);
  tm.m.poll(wait_reason::timed);
  EXPECT_EQ(link.bytes.size(), 40u);
}

struct probe_case {
  int16_t irq;
  int16_t found;
};

// Start-up's probe, line after line, with the card on line 5.
class probe_on_line_five : public driver_fixture {
 public:
  probe_on_line_five() : driver_fixture(5) {}
};

TEST_F(probe_on_line_five, lines_two_and_three_fail_five_installs_seven_answers_at_once) {
  const probe_case cases[] = {{2, 0}, {3, 0}, {5, 1}};
  for (const probe_case& c : cases) {
    EXPECT_EQ(mpu.mpu_install(0x330, c.irq), c.found) << "line " << c.irq;
    if (c.found == 0) {
      EXPECT_EQ(tm.bus.pic().mask(), pic_start_mask) << "line " << c.irq;
    }
  }
  EXPECT_EQ(mpu.irq(), 5);
  EXPECT_EQ(tm.bus.pic().mask(), uint8_t(pic_start_mask & ~0x20));
  const uint64_t reads = tm.bus.port_reads();
  EXPECT_EQ(mpu.mpu_install(0x330, 7), 1);
  EXPECT_EQ(tm.bus.port_reads(), reads);
}

TEST_F(probe_on_line_five, a_version_byte_left_by_a_wrong_line_never_answers_a_later_wrong_line) {
  // The first probe leaves the card's answer behind on a line nobody serves.
  EXPECT_EQ(mpu.mpu_install(0x330, 2), 0);
  for (int16_t irq : {int16_t(3), int16_t(7), int16_t(2)}) {
    EXPECT_EQ(mpu.mpu_install(0x330, irq), 0) << "line " << irq;
  }
  EXPECT_EQ(mpu.mpu_install(0x330, 5), 1);
}

TEST_F(driver_fixture, bytes_left_in_the_ring_do_not_answer_a_new_probe) {
  install_for_exchange();
  link.arrive(tm.clock.now(), {0xFE, 0xFE, 0xFE});
  run_for(0.01);
  ASSERT_EQ(mpu.count(), 3);
  mpu.mpu_uninstall();
  // The card moves to another line: the old bytes must not pass for it.
  EXPECT_EQ(mpu.mpu_install(0x330, 3), 0);
}

}  // namespace
}  // namespace k1
