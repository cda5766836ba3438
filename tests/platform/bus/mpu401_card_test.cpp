#include "platform/bus/mpu401_card.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bus/pic8259.h"
#include "platform/links/byte_device_link.h"
#include "support/fake_link.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

using testing::fake_link;
using testing::run_bus_until;
using testing::test_machine;

constexpr uint16_t data_port = 0x330;
constexpr uint16_t status_port = 0x331;
constexpr double tolerance = 1e-9;

struct card_fixture : ::testing::Test {
  test_machine tm;
  fake_link link;
  mpu401_card card{tm.bus, &link};

  bool input_empty() { return (tm.bus.read_port(status_port) & mpu401::status_input_empty) != 0; }
  std::vector<uint8_t> read_all() {
    std::vector<uint8_t> out;
    while (!input_empty()) out.push_back(tm.bus.read_port(data_port));
    return out;
  }
  void command(uint8_t c) { tm.bus.write_port(status_port, c); }
  void enter_uart_mode() {
    command(mpu401::command_uart_mode);
    read_all();
  }
};

TEST(card_absent, both_ports_read_as_an_empty_bus) {
  test_machine tm;
  EXPECT_EQ(tm.bus.read_port(data_port), 0xFF);
  EXPECT_EQ(tm.bus.read_port(status_port), 0xFF);
}

TEST(card_absent, a_destroyed_card_leaves_the_port_empty) {
  test_machine tm;
  { mpu401_card card(tm.bus, nullptr); }
  EXPECT_EQ(tm.bus.read_port(status_port), 0xFF);
}

struct command_case {
  const char* name;
  std::vector<uint8_t> commands;
  std::vector<uint8_t> answer;
  bool uart_after;
};

class card_commands : public card_fixture, public ::testing::WithParamInterface<command_case> {};

TEST_P(card_commands, answer_at_once) {
  for (uint8_t c : GetParam().commands) command(c);
  EXPECT_EQ(read_all(), GetParam().answer);
  EXPECT_EQ(card.uart_mode(), GetParam().uart_after);
}

INSTANTIATE_TEST_SUITE_P(all, card_commands,
                         ::testing::Values(command_case{"reset", {0xFF}, {0xFE}, false},
                                           command_case{"version", {0xAC}, {0xFE, 0x15}, false},
                                           command_case{"uart", {0x3F}, {0xFE}, true},
                                           // In UART mode only a reset is heard, and it leaves the mode.
                                           command_case{"version_in_uart", {0x3F, 0xAC}, {0xFE}, true},
                                           command_case{"reset_leaves_uart", {0x3F, 0xFF}, {0xFE}, false},
                                           // A reset throws away what the card still held.
                                           command_case{"reset_discards", {0xAC, 0xFF}, {0xFE}, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The card and the driver read the status bits from one definition, so
// only the bits written out as the interface has them can tell if it
// were wrong.
TEST_F(card_fixture, status_bit_7_says_nothing_to_read_and_bit_6_says_busy) {
  EXPECT_EQ(tm.bus.read_port(0x331), 0x80);
  tm.bus.write_port(0x331, 0x3F);
  EXPECT_EQ(tm.bus.read_port(0x331), 0x00);  // the acknowledge waits
  EXPECT_EQ(tm.bus.read_port(0x330), 0xFE);
  for (size_t i = 0; i <= mpu401::transmit_ahead; ++i) tm.bus.write_port(0x330, 0xF8);
  EXPECT_EQ(tm.bus.read_port(0x331), 0xC0);  // it holds all it takes ahead of the wire
}

TEST_F(card_fixture, reset_withdraws_the_request_of_bytes_it_discards) {
  command(mpu401::command_version);
  EXPECT_NE(tm.bus.pic().requests() & 0x04, 0);
  command(mpu401::command_reset);
  EXPECT_EQ(tm.bus.read_port(data_port), mpu401::acknowledge);
  EXPECT_TRUE(input_empty());
  EXPECT_EQ(tm.bus.pic().requests() & 0x04, 0);
}

TEST_F(card_fixture, link_bytes_before_uart_mode_are_dropped) {
  link.arrive(tm.clock.now(), {0x90, 0x40, 0x7F});
  run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.01);
  EXPECT_TRUE(input_empty());
  EXPECT_EQ(card.bytes_dropped(), 3u);
}

TEST_F(card_fixture, data_written_outside_uart_mode_never_reaches_the_link) {
  tm.bus.write_port(data_port, 0xF0);
  EXPECT_TRUE(link.sent.empty());
}

// A real port hands over a whole dump at once; the processor still gets
// the bytes no faster than the wire carries them.
TEST_F(card_fixture, a_burst_from_the_link_is_released_at_the_wire_pace) {
  enter_uart_mode();
  // Data bytes, as in a dump: real-time ones this far behind would be given up.
  std::vector<uint8_t> dump(2825);
  for (size_t i = 0; i < dump.size(); ++i) dump[i] = uint8_t((i * 7) & 0x7F);
  const double start = tm.clock.now();
  link.arrive(start, dump, 0.0);

  std::vector<uint8_t> got;
  std::vector<double> times;
  while (got.size() < dump.size()) {
    const double next = tm.bus.next_event();
    ASSERT_NE(next, never);
    tm.clock.advance_to(next);
    for (uint8_t b : read_all()) {
      got.push_back(b);
      times.push_back(tm.clock.now());
    }
  }
  EXPECT_EQ(got, dump);
  for (size_t i = 1; i < times.size(); ++i) ASSERT_GE(times[i] - times[i - 1], midi_byte_seconds - tolerance) << i;
  EXPECT_GE(times.back() - start, 2824 * midi_byte_seconds - tolerance);
}

TEST(card_unpaced, a_burst_is_readable_at_once) {
  test_machine tm;
  fake_link link;
  mpu401_card card(tm.bus, &link, 2, 0x330, false);
  tm.bus.write_port(status_port, mpu401::command_uart_mode);
  (void)tm.bus.read_port(data_port);
  link.arrive(tm.clock.now(), std::vector<uint8_t>(100, 0x11), 0.0);
  tm.bus.service();
  EXPECT_EQ(card.bytes_waiting(), 100u);
}

TEST_F(card_fixture, every_byte_that_becomes_readable_interrupts_once) {
  enter_uart_mode();
  std::vector<uint8_t> taken;
  tm.bus.set_vector(10, [&] {
    taken.push_back(tm.bus.read_port(data_port));
    tm.bus.write_port(0x20, 0x20);
  });
  tm.bus.write_port(0x21, uint8_t(tm.bus.read_port(0x21) & ~0x04));
  // Two bytes land together, so the second one must make its own edge.
  link.arrive(tm.clock.now() + 0.001, {0xF0, 0x40, 0x00});
  link.arrive(tm.clock.now() + 0.010, {0x10, 0x11}, 0.0);
  run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.1);
  EXPECT_EQ(taken, (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x10, 0x11}));
  EXPECT_EQ(tm.bus.pic().end_of_interrupts(), 5u);
}

TEST_F(card_fixture, output_is_paced_and_a_repeated_busy_read_waits_for_the_wire) {
  enter_uart_mode();
  const double start = tm.clock.now();
  for (size_t i = 0; i < mpu401::transmit_ahead; ++i) {
    tm.bus.write_port(data_port, 0xF0);
    EXPECT_EQ(tm.bus.read_port(status_port) & mpu401::status_output_busy, 0) << "byte " << i;
  }
  tm.bus.write_port(data_port, 0xF7);
  EXPECT_NE(tm.bus.read_port(status_port) & mpu401::status_output_busy, 0);
  EXPECT_EQ(tm.clock.now(), start);
  // The second read sleeps until the first byte has left, and hands the
  // link the one whose slot has come.
  EXPECT_EQ(tm.bus.read_port(status_port) & mpu401::status_output_busy, 0);
  EXPECT_NEAR(tm.clock.now(), start + midi_byte_seconds, tolerance);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[0].when, start);
  EXPECT_NEAR(link.sent[1].when, start + midi_byte_seconds, tolerance);
}

TEST_F(card_fixture, bytes_written_without_waiting_still_leave_one_per_wire_time) {
  enter_uart_mode();
  for (uint8_t b : std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x60, 0xF7}) tm.bus.write_port(data_port, b);
  card.flush_output();
  ASSERT_EQ(link.sent.size(), 5u);
  for (size_t i = 1; i < link.sent.size(); ++i) {
    EXPECT_NEAR(link.sent[i].when - link.sent[i - 1].when, midi_byte_seconds, tolerance);
  }
}

// A link that notes when each byte is handed to it, on the test's clock.
struct handing_link : fake_link {
  explicit handing_link(const clock& c) : time(c) {}
  bool send(uint8_t byte, double when) override {
    handed.push_back(time.now());
    return fake_link::send(byte, when);
  }
  const clock& time;
  std::vector<double> handed;
};

// A message that follows an answer (the wire out quiet for less than the
// schedule's gap) is paced from its own first byte, not from the slots
// the quiet wire left unused: those would let it out in one burst,
// faster than any MIDI wire.
TEST(card_pacing, a_message_after_a_quiet_wire_never_leaves_faster_than_the_wire) {
  for (const double quiet : {0.002, 0.010, 0.031, 0.049}) {
    test_machine tm;
    handing_link link(tm.clock);
    mpu401_card card{tm.bus, &link};
    tm.bus.write_port(status_port, mpu401::command_uart_mode);
    tm.bus.read_port(data_port);
    const auto write_paced = [&](uint8_t b) {
      while ((tm.bus.read_port(status_port) & mpu401::status_output_busy) != 0) {
      }
      tm.bus.write_port(data_port, b);
    };
    for (const uint8_t b : std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xF7}) write_paced(b);
    card.flush_output();
    // The answer comes in and is read while the wire out is quiet.
    const double answered =
        link.reply(tm.clock.now() + quiet - 4 * midi_byte_seconds, std::vector<uint8_t>{0xF0, 0x40, 0x00, 0xF7});
    run_bus_until(tm.clock, tm.bus, std::max(answered, tm.clock.now() + quiet));
    while ((tm.bus.read_port(status_port) & mpu401::status_input_empty) == 0) tm.bus.read_port(data_port);
    const double start = tm.clock.now();
    const size_t first = link.handed.size();
    write_paced(0xF0);
    for (int i = 0; i < 95; ++i) write_paced(0x01);
    write_paced(0xF7);
    card.flush_output();
    ASSERT_EQ(link.handed.size(), first + 97) << quiet;
    for (size_t k = 0; k < 97; ++k) {
      ASSERT_GE(link.handed[first + k], start + double(k) * midi_byte_seconds - mpu401::pacing_quantum)
          << "byte " << k << " after " << quiet << " s of quiet";
    }
  }
}

// A request is short: a driver that slept a quantum for each of its last
// bytes would hand the K1 its end late, and the answer would come late.
TEST(card_pacing, a_message_ends_at_its_slot_and_no_byte_leaves_before_its_own) {
  test_machine tm;
  handing_link link(tm.clock);
  mpu401_card card{tm.bus, &link};
  tm.bus.write_port(status_port, mpu401::command_uart_mode);
  tm.bus.read_port(data_port);
  for (const size_t length : {size_t{3}, size_t{9}, size_t{97}}) {
    run_bus_until(tm.clock, tm.bus, tm.clock.now() + 1.0);
    const size_t first = link.handed.size();
    const double start = tm.clock.now();
    for (size_t k = 0; k < length; ++k) {
      while ((tm.bus.read_port(status_port) & mpu401::status_output_busy) != 0) {
      }
      tm.bus.write_port(data_port, k + 1 == length ? 0xF7 : 0x01);
    }
    card.flush_output();
    ASSERT_EQ(link.handed.size(), first + length);
    for (size_t k = 0; k < length; ++k) {
      ASSERT_GE(link.handed[first + k], start + double(k) * midi_byte_seconds - tolerance) << length << ", byte " << k;
    }
    EXPECT_NEAR(link.handed.back(), start + double(length - 1) * midi_byte_seconds, tolerance) << length;
    // The flush is over once the last byte has left the wire.
    EXPECT_NEAR(tm.clock.now(), start + double(length) * midi_byte_seconds, tolerance) << length;
  }
}

TEST_F(card_fixture, a_refused_byte_is_counted_as_lost) {
  enter_uart_mode();
  link.refuse = true;
  tm.bus.write_port(data_port, 0xF0);
  EXPECT_EQ(card.bytes_lost(), 1u);
}

// A burst far beyond what the card can hold, ahead of an answer: the card
// keeps its bound whatever the link does, counts every byte it lost, and a
// discard leaves nothing of the burst to be taken for the answer. Data
// bytes, which the card cannot tell from an answer's, so none is given up
// for another.
TEST_F(card_fixture, a_burst_beyond_its_capacity_is_held_to_the_bound_and_the_rest_counted) {
  enter_uart_mode();
  constexpr size_t burst = 300000;
  const double start = tm.clock.now();
  link.arrive(start, std::vector<uint8_t>(burst, 0x11), 0.0);
  size_t taken = 0;
  size_t most_held = 0;
  while (tm.clock.now() < start + 1.0) {
    tm.clock.advance(0.01);
    taken += read_all().size();
    most_held = std::max(most_held, card.bytes_held());
  }
  EXPECT_LE(most_held, mpu401::receive_capacity);
  EXPECT_GE(most_held, mpu401::receive_capacity - 256);
  EXPECT_EQ(link.scheduled(), 0u);
  EXPECT_EQ(card.bytes_overrun() + taken + card.bytes_held(), burst);
  EXPECT_TRUE(card.input_lost());

  card.discard_input(tm.clock.now());
  EXPECT_EQ(card.bytes_held(), 0u);
  EXPECT_FALSE(card.input_lost());
  EXPECT_TRUE(input_empty());
  EXPECT_EQ(tm.bus.pic().requests() & 0x04, 0);
  const std::vector<uint8_t> answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7};
  link.arrive(tm.clock.now() + 0.01, answer);
  run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.1);
  EXPECT_EQ(read_all(), answer);
}

// Real-time bytes carry nothing a message needs: at the bound a new one
// is refused without a loss being reported, and a byte of another kind
// has those still on their way given up, so that it neither is lost nor
// waits behind them.
TEST_F(card_fixture, at_its_bound_the_card_sheds_real_time_bytes_and_reports_no_loss) {
  enter_uart_mode();
  constexpr size_t burst = 300000;
  link.arrive(tm.clock.now(), std::vector<uint8_t>(burst, 0xFE), 0.0);
  while (link.scheduled() > 0) tm.bus.service();
  EXPECT_EQ(card.bytes_held(), mpu401::receive_capacity);
  EXPECT_EQ(card.bytes_overrun(), 0u);
  EXPECT_FALSE(card.input_lost());

  const std::vector<uint8_t> answer = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};
  const double answered = tm.clock.now();
  link.arrive(answered, answer, 0.0);
  while (link.scheduled() > 0) tm.bus.service();
  std::vector<uint8_t> taken;
  size_t real_time = 0;
  while (taken.size() < answer.size() && tm.clock.now() < answered + 1.0) {
    tm.clock.advance(0.001);
    for (const uint8_t b : read_all()) {
      if (b == 0xFE) {
        ++real_time;
      } else {
        taken.push_back(b);
      }
    }
  }
  EXPECT_EQ(taken, answer);
  // Read at the wire's pace, not 2.6 seconds later behind the flood.
  EXPECT_LT(tm.clock.now() - answered, 0.01);
  EXPECT_EQ(card.bytes_held(), 0u);
  EXPECT_EQ(card.realtime_shed() + real_time, burst);
  EXPECT_EQ(card.bytes_overrun(), 0u);
  EXPECT_FALSE(card.input_lost());
}

// A link at the wire's pace keeps every real-time byte between the bytes
// of a message.
TEST_F(card_fixture, real_time_bytes_at_the_wire_pace_all_come_through) {
  enter_uart_mode();
  const std::vector<uint8_t> stream = {0xF0, 0xFE, 0x40, 0xF8, 0x00, 0xF8, 0xF8, 0x61, 0xFE, 0xF7};
  link.arrive(tm.clock.now() + 0.001, stream);
  run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.1);
  EXPECT_EQ(read_all(), stream);
  EXPECT_EQ(card.realtime_shed(), 0u);
}

// The card's own acknowledge is an FE too, but no real-time byte of the
// link's: it is never given up for room.
TEST_F(card_fixture, the_acknowledge_is_never_given_up_for_room) {
  command(mpu401::command_uart_mode);
  // With the acknowledge the card is at its bound.
  link.arrive(tm.clock.now(), std::vector<uint8_t>(mpu401::receive_capacity - 1, 0x11), 0.0);
  while (link.scheduled() > 0) tm.bus.service();
  link.arrive(tm.clock.now(), {0x22}, 0.0);
  while (link.scheduled() > 0) tm.bus.service();
  EXPECT_EQ(card.bytes_overrun(), 1u);
  EXPECT_EQ(tm.bus.read_port(data_port), mpu401::acknowledge);
}

// A flood of clock bytes far faster than the wire, the K1's answer coming
// somewhere inside it: whatever the alignment, every byte of the answer
// reaches the processor in order and no loss is reported. The processor
// reads whatever is there every two milliseconds.
struct flood_case {
  double flood_spacing;  // between clock bytes, well below a byte time
  double answer_after;   // when the answer starts, from the flood's start
  double answer_spacing;
};

TEST_F(card_fixture, the_answer_amid_a_flood_of_clock_bytes_always_comes_whole) {
  enter_uart_mode();
  constexpr size_t flood = 500000;
  const std::vector<uint8_t> answer = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};
  std::vector<flood_case> cases;
  for (int i = 0; i < 27; ++i) {
    const double spacing = midi_byte_seconds / double(2 + i % 5) * (i % 3 == 0 ? 0.0 : 1.0);
    const double length = double(flood) * spacing;
    const double step = 0.0005 + length / 27.0;
    cases.push_back({spacing, 0.0001 * double(i % 7) + step * double(i), i % 2 == 0 ? midi_byte_seconds : 0.0});
  }
  for (const flood_case& c : cases) {
    card.discard_input(tm.clock.now());
    const uint64_t overrun_before = card.bytes_overrun();
    const double start = tm.clock.now() + 0.001;
    link.arrive(start, std::vector<uint8_t>(flood, 0xF8), c.flood_spacing);
    link.arrive(start + c.answer_after, answer, c.answer_spacing);
    std::vector<uint8_t> taken;
    while (link.scheduled() > 0 || card.bytes_held() > 0) {
      tm.clock.advance(0.002);
      for (const uint8_t b : read_all()) {
        if (b != 0xF8) taken.push_back(b);
      }
    }
    EXPECT_EQ(taken, answer) << "flood spacing " << c.flood_spacing << ", answer after " << c.answer_after;
    EXPECT_EQ(card.bytes_overrun(), overrun_before) << c.answer_after;
    EXPECT_FALSE(card.input_lost()) << c.answer_after;
  }
}

TEST_F(card_fixture, a_discard_drops_what_the_card_and_the_link_hold_but_not_what_is_still_to_come) {
  enter_uart_mode();
  link.arrive(tm.clock.now(), std::vector<uint8_t>(600, 0x01), 0.0);
  link.arrive(tm.clock.now() + 0.5, {0x04});
  tm.bus.service();
  ASSERT_EQ(card.bytes_held(), mpu401::link_chunk);
  ASSERT_EQ(link.scheduled(), 600 - mpu401::link_chunk + 1);
  card.discard_input(tm.clock.now());
  EXPECT_EQ(link.scheduled(), 1u);
  run_bus_until(tm.clock, tm.bus, tm.clock.now() + 1.0);
  EXPECT_EQ(read_all(), std::vector<uint8_t>{0x04});
}

// The link is read when a byte is due, a chunk at a time; touching the
// ports in between never reaches it.
TEST_F(card_fixture, the_link_is_read_at_arrivals_a_chunk_at_a_time_never_at_each_port_access) {
  enter_uart_mode();
  link.arrive(tm.clock.now() + 1.0, std::vector<uint8_t>(1000, 0x11), 0.0);
  const uint64_t before = card.link_reads();
  for (int i = 0; i < 10000; ++i) (void)tm.bus.read_port(status_port);
  EXPECT_EQ(card.link_reads(), before);
  tm.clock.advance(1.0);
  (void)tm.bus.read_port(status_port);
  EXPECT_EQ(card.link_reads(), before + 1);
  EXPECT_EQ(link.scheduled(), 1000u - mpu401::link_chunk);
}

// A real port: the machine's wait says the descriptor is readable, and
// each pass takes one chunk.
struct card_on_a_socket : ::testing::Test {
  card_on_a_socket() {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
      link = std::make_unique<byte_device_link>(ends[0], "socket");
      peer = ends[1];
    }
    card = std::make_unique<mpu401_card>(tm.bus, link.get());
    tm.bus.write_port(status_port, mpu401::command_uart_mode);
    (void)tm.bus.read_port(data_port);
  }
  ~card_on_a_socket() override {
    card.reset();
    if (peer >= 0) close(peer);
  }
  void peer_sends(size_t n) {
    const std::vector<uint8_t> bytes(n, 0x22);
    ASSERT_EQ(write(peer, bytes.data(), n), ssize_t(n));
  }
  test_machine tm;
  std::unique_ptr<byte_device_link> link;
  int peer = -1;
  std::unique_ptr<mpu401_card> card;
};

TEST_F(card_on_a_socket, is_read_when_the_wait_finds_it_readable_one_chunk_a_pass) {
  ASSERT_TRUE(link);
  peer_sends(1000);
  for (int i = 0; i < 10000; ++i) (void)tm.bus.read_port(status_port);
  EXPECT_EQ(card->link_reads(), 0u);
  tm.m.poll(wait_reason::timed);
  EXPECT_EQ(card->link_reads(), 1u);
  EXPECT_EQ(card->bytes_held(), mpu401::link_chunk);
  // A full chunk leaves the descriptor in the next wait: the rest follows
  // a pass at a time.
  for (int pass = 0; pass < 3; ++pass) tm.m.poll(wait_reason::timed);
  EXPECT_EQ(card->bytes_held(), 1000u);
}

TEST_F(card_on_a_socket, a_discard_empties_what_the_socket_holds) {
  ASSERT_TRUE(link);
  peer_sends(5000);
  tm.m.poll(wait_reason::timed);
  card->discard_input(tm.clock.now());
  EXPECT_EQ(card->bytes_held(), 0u);
  peer_sends(3);
  for (int pass = 0; pass < 3; ++pass) tm.m.poll(wait_reason::timed);
  EXPECT_EQ(card->bytes_held(), 3u);
}

TEST_F(card_fixture, announces_its_next_release_and_the_link_arrival) {
  enter_uart_mode();
  const double t = tm.clock.now() + 0.5;
  link.arrive(t, {0xFE});
  EXPECT_EQ(tm.bus.next_event(), t);
}

}  // namespace
}  // namespace k1
