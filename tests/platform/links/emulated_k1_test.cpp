#include "platform/links/emulated_k1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

const bytes presence_request = {0xF0, 0x40, 0x00, 0x60, 0xF7};
const bytes presence_answer = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};

// Memory 0x00 is the internal one and 0x01 the card; banks 0x00 and 0x20 hold singles, 0x40
// multis. The channel is the third byte, and the synth is expected to ignore a request on channel
// 1.
bytes block_request(uint8_t memory, uint8_t bank, uint8_t channel = 0) {
  return {0xF0, 0x40, channel, 0x01, 0x00, 0x03, memory, bank, 0xF7};
}

// Answers to a write differ only in code: 0x40 for stored, 0x41 for bad data, 0x42 for protected,
// 0x43 for no card.
bytes write_answer(uint8_t code) { return {0xF0, 0x40, 0x00, code, 0x00, 0x03, 0xF7}; }

// Puts eight bytes in front of the records and 0xF7 behind, which is why tests find records at
// offset 8 and a dump is 9 bytes longer than its bank.
bytes block_dump(uint8_t memory, uint8_t bank, const bytes& records) {
  bytes m = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank};
  m.insert(m.end(), records.begin(), records.end());
  m.push_back(0xF7);
  return m;
}

// A single bank is therefore 32 * 88 = 2816 bytes and a multi bank 32 * 76 = 2432.
size_t record_size_of(uint8_t bank) { return bank == 0x40 ? 76 : 88; }

// Worked out here, not taken from the code under test.
uint8_t checksum_of(std::span<const uint8_t> record) {
  // Starts from 0xA5, adds every byte but the last, which holds the checksum itself, and keeps the
  // low seven bits so the result can travel as a MIDI data byte. A lone 0x01 before the checksum
  // gives 0xA6, hence 0x26.
  unsigned sum = 0xA5;
  for (size_t i = 0; i + 1 < record.size(); ++i) sum += record[i];
  return uint8_t(sum & 0x7F);
}

// A bank unlike any factory one, with correct checksums.
bytes fresh_bank(uint8_t bank, uint8_t fill) {
  const size_t size = record_size_of(bank);
  bytes records(32 * size, fill);
  for (size_t r = 0; r < 32; ++r) {
    const std::span<uint8_t> rec(records.data() + r * size, size);
    std::fill_n(rec.begin(), 10, uint8_t('A' + r % 26));
    // Comes last, since the checksum covers the name and the fill written before it.
    rec.back() = checksum_of(rec);
  }
  return records;
}

struct timed_byte {
  uint8_t byte;
  double at;
};

// The synth on a virtual clock, spoken to at wire pace.
class emulated_k1_test : public ::testing::Test {
 protected:
  void make(k1_options o) { k1 = std::make_unique<emulated_k1>(time, o); }

  // Puts a message on the wire from now on; returns when its last byte is in.
  double say(const bytes& message) {
    // Begins no earlier than the end of the previous message, so calls in a row without listening
    // queue up on the wire instead of overlapping. The clock itself does not move here; listen
    // does that.
    double t = std::max(time.now(), wire_free);
    for (uint8_t b : message) {
      EXPECT_TRUE(k1->send(b, t));
      t += midi_byte_seconds;
    }
    wire_free = t;
    return t;
  }

  // Everything the synth sends until `until`, with arrival times, taken
  // the way a waiting program takes it: jump to the next arrival.
  std::vector<timed_byte> listen(double until) {
    std::vector<timed_byte> got;
    for (;;) {
      const double next = k1->next_arrival();
      // With nothing more due, next_arrival gives never, which lies beyond until and ends the
      // loop.
      if (next > until) break;
      time.advance_to(next);
      uint8_t buffer[64];
      const size_t n = k1->receive(time.now(), buffer, sizeof buffer);
      EXPECT_GT(n, 0u) << "next_arrival promised a byte that did not come";
      // Without this exit a wrong promise could loop forever, as the clock would no longer
      // advance.
      if (n == 0) break;
      for (size_t i = 0; i < n; ++i) got.push_back({buffer[i], time.now()});
    }
    time.advance_to(until);
    return got;
  }

  bytes listen_bytes(double seconds = 5.0) {
    bytes out;
    for (const timed_byte& b : listen(time.now() + seconds)) out.push_back(b.byte);
    return out;
  }

  // Declared before k1, whose initialiser takes it: members are built in order and destroyed in
  // reverse, so the clock outlives the synth.
  virtual_clock time;
  double wire_free = 0;
  std::unique_ptr<emulated_k1> k1 = std::make_unique<emulated_k1>(time);
};

TEST_F(emulated_k1_test, answers_the_presence_request_after_it_has_arrived) {
  const double end = say(presence_request);
  const std::vector<timed_byte> got = listen(time.now() + 1.0);
  bytes answer;
  for (const timed_byte& b : got) answer.push_back(b.byte);
  EXPECT_EQ(answer, presence_answer);
  ASSERT_FALSE(got.empty());
  EXPECT_GT(got.front().at, end);
  ASSERT_EQ(k1->received_messages().size(), 1u);
  EXPECT_EQ(k1->received_messages()[0], presence_request);
}

TEST_F(emulated_k1_test, every_block_request_gets_its_bank_as_a_full_dump) {
  for (uint8_t memory : {uint8_t(0x00), uint8_t(0x01)}) {
    for (uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) {
      SCOPED_TRACE(testing::Message() << "memory " << int(memory) << " bank " << int(bank));
      say(block_request(memory, bank));
      const bytes dump = listen_bytes();
      const size_t size = record_size_of(bank);
      // For a single bank 8 + 32 * 88 + 1 = 2825 bytes, for the multi bank 8 + 32 * 76 + 1 = 2441.
      ASSERT_EQ(dump.size(), 8 + 32 * size + 1);
      EXPECT_EQ(bytes(dump.begin(), dump.begin() + 8), bytes({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank}));
      EXPECT_EQ(dump.back(), 0xF7);
      const bytes records(dump.begin() + 8, dump.end() - 1);
      EXPECT_EQ(records, k1->bank(memory, bank));
      for (size_t r = 0; r < 32; ++r) {
        const std::span<const uint8_t> rec(records.data() + r * size, size);
        EXPECT_EQ(rec.back(), checksum_of(rec)) << "record " << r;
        EXPECT_TRUE(std::all_of(rec.begin(), rec.end(), [](uint8_t b) { return b < 0x80; })) << "record " << r;
        EXPECT_TRUE(std::all_of(rec.begin(), rec.begin() + 10, [](uint8_t b) { return b >= 0x20 && b < 0x7F; }))
            << "record " << r;
      }
    }
  }
}

TEST_F(emulated_k1_test, factory_memory_has_named_patches_and_the_card_holds_other_sounds) {
  const bytes internal = k1->bank(0x00, 0x00);
  EXPECT_EQ(std::string(internal.begin(), internal.begin() + 10), "Warm Pad  ");
  EXPECT_NE(k1->bank(0x01, 0x00), internal);
  EXPECT_NE(k1->bank(0x00, 0x20), internal);
  // Two calls must agree, because another test compares against a newly made synth as the
  // untouched state.
  EXPECT_EQ(factory_memory(0x00), factory_memory(0x00));
  // Names are not all the same one.
  const bytes multi = k1->bank(0x00, 0x40);
  EXPECT_NE(std::string(multi.begin(), multi.begin() + 10), std::string(multi.begin() + 76, multi.begin() + 86));
}

TEST_F(emulated_k1_test, requests_it_does_not_serve_get_no_answer_at_all) {
  struct quiet_case {
    const char* what;
    bool card;
    bytes request;
  };
  const quiet_case cases[] = {
      {"card request without a card", false, block_request(0x01, 0x00)},
      {"memory 02", true, block_request(0x02, 0x00)},
      {"bank 10", true, block_request(0x00, 0x10)},
      {"bank 60", true, block_request(0x00, 0x60)},
      {"channel 1", true, block_request(0x00, 0x00, 0x01)},
      {"presence on channel 1", true, {0xF0, 0x40, 0x01, 0x60, 0xF7}},
      {"another maker", true, {0xF0, 0x41, 0x00, 0x60, 0xF7}},
      {"another machine", true, {0xF0, 0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0xF7}},
      {"unknown function", true, {0xF0, 0x40, 0x00, 0x33, 0x00, 0x03, 0xF7}},
      {"request one byte short", true, {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0xF7}},
      {"broken off by a status byte", true, {0xF0, 0x40, 0x00, 0x60, 0x90, 0xF7}},
      {"no start of message", true, {0x40, 0x00, 0x60, 0xF7}},
  };
  for (const quiet_case& c : cases) {
    SCOPED_TRACE(c.what);
    k1_options o;
    o.card = c.card;
    // A new synth for each case, so a half-received message from one cannot swallow the start of
    // the next.
    make(o);
    say(c.request);
    EXPECT_TRUE(listen_bytes().empty());
    EXPECT_EQ(k1->next_arrival(), never);
  }
}

TEST_F(emulated_k1_test, a_received_dump_is_answered_and_stored_only_when_written) {
  struct write_case {
    const char* what;
    k1_options options;
    uint8_t memory;
    uint8_t bank;
    void (*spoil)(bytes& dump);
    uint8_t code;
  };
  k1_options protect;
  protect.protect = true;
  k1_options nocard;
  nocard.card = false;
  const auto keep = [](bytes&) {};
  const write_case cases[] = {
      {"internal single", {}, 0x00, 0x00, keep, 0x40},
      {"internal second single", {}, 0x00, 0x20, keep, 0x40},
      {"internal multi", {}, 0x00, 0x40, keep, 0x40},
      {"card single", {}, 0x01, 0x20, keep, 0x40},
      {"card multi", {}, 0x01, 0x40, keep, 0x40},
      {"bad checksum", {}, 0x00, 0x00, [](bytes& d) { d[8 + 88 * 5 + 87] ^= 0x01; }, 0x41},
      {"bad byte under a good name", {}, 0x00, 0x40, [](bytes& d) { d[8 + 76 * 31 + 20] ^= 0x10; }, 0x41},
      {"a record short", {}, 0x00, 0x00, [](bytes& d) { d.erase(d.end() - 89, d.end() - 1); }, 0x41},
      {"one byte long", {}, 0x00, 0x20, [](bytes& d) { d.insert(d.end() - 1, 0x00); }, 0x41},
      {"single data into the multi bank",
       {},
       0x00,
       0x40,
       [](bytes& d) { d = block_dump(0x00, 0x40, fresh_bank(0x00, 0x11)); },
       0x41},
      {"memory protected", protect, 0x00, 0x00, keep, 0x42},
      {"card protected", protect, 0x01, 0x00, keep, 0x42},
      {"no card", nocard, 0x01, 0x00, keep, 0x43},
      {"no card, bad data too", nocard, 0x01, 0x00, [](bytes& d) { d[9] ^= 1; }, 0x43},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.what);
    make(c.options);
    const bytes before = k1->bank(c.memory, c.bank);
    const bytes records = fresh_bank(c.bank, 0x22);
    bytes dump = block_dump(c.memory, c.bank, records);
    c.spoil(dump);
    say(dump);
    EXPECT_EQ(listen_bytes(), write_answer(c.code));
    if (c.code == 0x40) {
      EXPECT_EQ(k1->bank(c.memory, c.bank), records);
      // What was written is what the next request returns.
      say(block_request(c.memory, c.bank));
      const bytes again = listen_bytes();
      ASSERT_EQ(again.size(), records.size() + 9);
      EXPECT_EQ(bytes(again.begin() + 8, again.end() - 1), records);
    } else if (c.memory == 0x00 || c.options.card) {
      EXPECT_EQ(k1->bank(c.memory, c.bank), before);
    }
    // The other memory is never touched.
    const uint8_t other = c.memory == 0x00 ? 0x01 : 0x00;
    EXPECT_EQ(k1->bank(other, c.bank), emulated_k1(time).bank(other, c.bank));
  }
}

TEST_F(emulated_k1_test, each_dump_of_an_all_data_send_is_answered_and_stray_bytes_are_ignored) {
  const bytes first = fresh_bank(0x00, 0x01), second = fresh_bank(0x20, 0x02), multi = fresh_bank(0x40, 0x03);
  // A sent All Data file: three messages back to back, then its trailing byte.
  say(block_dump(0x00, 0x00, first));
  say(block_dump(0x00, 0x20, second));
  say(block_dump(0x00, 0x40, multi));
  say({0x20});
  bytes expected;
  for (int i = 0; i < 3; ++i) {
    const bytes one = write_answer(0x40);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(listen_bytes(10.0), expected);
  EXPECT_EQ(k1->bank(0x00, 0x00), first);
  EXPECT_EQ(k1->bank(0x00, 0x20), second);
  EXPECT_EQ(k1->bank(0x00, 0x40), multi);
  EXPECT_EQ(k1->received_messages().size(), 3u);
}

TEST_F(emulated_k1_test, real_time_bytes_inside_a_received_dump_do_not_break_it) {
  const bytes records = fresh_bank(0x20, 0x05);
  bytes dump = block_dump(0x00, 0x20, records);
  // Inserts from the highest position down, so no insertion shifts a position still to come. The
  // even 2000 and 1000 get 0xF8, the odd 9 and 3 get 0xFE; position 3 lies inside the header.
  for (size_t at : {2000u, 1000u, 9u, 3u}) dump.insert(dump.begin() + std::ptrdiff_t(at), at % 2 ? 0xFE : 0xF8);
  say(dump);
  EXPECT_EQ(listen_bytes(), write_answer(0x40));
  EXPECT_EQ(k1->bank(0x00, 0x20), records);
}

TEST_F(emulated_k1_test, a_paced_dump_takes_the_wire_time_and_a_fast_one_comes_at_once) {
  say(block_request(0x00, 0x00));
  const std::vector<timed_byte> paced = listen(time.now() + 5.0);
  ASSERT_EQ(paced.size(), 2825u);
  EXPECT_NEAR(paced.back().at - paced.front().at, 2824 * midi_byte_seconds, 1e-6);
  for (size_t i = 1; i < paced.size(); ++i) ASSERT_GE(paced[i].at - paced[i - 1].at, midi_byte_seconds - 1e-9);

  k1_options fast;
  fast.fast = true;
  make(fast);
  wire_free = 0;
  const double asked = time.now();
  // All request bytes carry one time stamp, and the fast synth must have the whole dump due at
  // that same moment.
  k1->send(0xF0, asked);
  for (uint8_t b : bytes{0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7}) k1->send(b, asked);
  EXPECT_EQ(k1->next_arrival(), asked);
  uint8_t buffer[3000];
  EXPECT_EQ(k1->receive(asked, buffer, sizeof buffer), 2825u);
  EXPECT_EQ(k1->next_arrival(), never);
}

TEST_F(emulated_k1_test, bytes_are_handed_out_only_once_they_have_arrived) {
  say(presence_request);
  const double first = k1->next_arrival();
  ASSERT_LT(first, never);
  uint8_t buffer[16];
  EXPECT_EQ(k1->receive(first - 1e-6, buffer, sizeof buffer), 0u);
  // Bytes are due at first plus 0, 1 and 2 byte times, so at 2.5 exactly three are in. The
  // remaining four come in two reads of two, starting with the answer's fourth byte, 0x61.
  EXPECT_EQ(k1->receive(first + 2.5 * midi_byte_seconds, buffer, sizeof buffer), 3u);
  // A small buffer takes the rest in turns, oldest first.
  EXPECT_EQ(k1->receive(first + 10.0, buffer, 2), 2u);
  EXPECT_EQ(buffer[0], 0x61);
  EXPECT_EQ(k1->receive(first + 10.0, buffer, sizeof buffer), 2u);
  EXPECT_EQ(buffer[1], 0xF7);
}

TEST_F(emulated_k1_test, a_silent_synth_answers_nothing_but_a_stalled_one_stops_inside_dumps) {
  k1_options silent;
  silent.silent = true;
  silent.sensing = true;
  make(silent);
  say(presence_request);
  say(block_request(0x00, 0x00));
  EXPECT_TRUE(listen_bytes().empty());

  // 2824 is one less than a full single dump, so only the closing 0xF7 is missing; 0 means no dump
  // byte comes at all.
  for (long n : {0L, 1L, 100L, 2824L}) {
    SCOPED_TRACE(n);
    k1_options stall;
    stall.stall = n;
    make(stall);
    say(block_request(0x00, 0x20));
    const bytes dump = listen_bytes();
    ASSERT_EQ(dump.size(), size_t(n));
    // The limit counts afresh for each dump, so a second request gives the same first n bytes.
    say(block_request(0x00, 0x20));
    const bytes again = listen_bytes();
    EXPECT_EQ(again, dump);
    // Short answers are whole.
    say(presence_request);
    EXPECT_EQ(listen_bytes(), presence_answer);
  }
}

TEST_F(emulated_k1_test, wrongbank_answers_with_the_next_banks_dump) {
  k1_options o;
  o.wrong_bank = true;
  make(o);
  const std::pair<uint8_t, uint8_t> asked_and_sent[] = {{0x00, 0x20}, {0x20, 0x40}, {0x40, 0x00}};
  for (const auto& [asked, sent] : asked_and_sent) {
    say(block_request(0x01, asked));
    EXPECT_EQ(listen_bytes(), block_dump(0x01, sent, k1->bank(0x01, sent))) << int(asked);
  }
}

// Record 12 is B-4, the fourth of the second column.
TEST_F(emulated_k1_test, badrecord_spoils_one_checksum_of_the_next_dump_only) {
  k1_options o;
  o.bad_record = 12;
  make(o);
  for (int n = 0; n < 2; ++n) {
    say(block_request(0x00, 0x00));
    const bytes dump = listen_bytes();
    ASSERT_EQ(dump.size(), 2825u);
    for (size_t r = 0; r < 32; ++r) {
      const std::span<const uint8_t> rec(dump.data() + 8 + r * 88, 88);
      // bad_record counts from 1, so 12 is index 11. The checksum must be right everywhere but
      // there in the first dump, and everywhere in the second.
      EXPECT_EQ(rec.back() == checksum_of(rec), n == 1 || r != 11) << "dump " << n << ", record " << r;
    }
  }
}

TEST_F(emulated_k1_test, echo_sends_every_byte_back_as_it_comes_and_the_synth_answers_after) {
  k1_options o;
  o.echo = true;
  make(o);
  say(presence_request);
  // The echo comes first in full, because the synth can answer only once the last request byte has
  // arrived.
  bytes both = presence_request;
  both.insert(both.end(), presence_answer.begin(), presence_answer.end());
  EXPECT_EQ(listen_bytes(), both);

  // A loop with no synth behind it: only the echo comes back.
  o.silent = true;
  make(o);
  const bytes noise = {0x90, 0x3C, 0x40, 0xFE};
  say(noise);
  say(block_request(0x00, 0x00));
  bytes echoed = noise;
  const bytes request = block_request(0x00, 0x00);
  echoed.insert(echoed.end(), request.begin(), request.end());
  EXPECT_EQ(listen_bytes(), echoed);
}

TEST_F(emulated_k1_test, late_holds_every_answer_back) {
  k1_options o;
  o.late_ms = 1500;
  make(o);
  const double end = say(presence_request);
  const std::vector<timed_byte> got = listen(time.now() + 5.0);
  ASSERT_EQ(got.size(), presence_answer.size());
  // 1500 ms is 1.5 s after the request's last byte; the upper bound leaves 0.1 s for the normal
  // start of an answer.
  EXPECT_GE(got.front().at, end + 1.5);
  EXPECT_LT(got.front().at, end + 1.6);
}

TEST_F(emulated_k1_test, sensing_sends_real_time_bytes_when_idle_and_inside_dumps) {
  k1_options sensing;
  sensing.sensing = true;
  make(sensing);
  const std::vector<timed_byte> idle = listen(time.now() + 1.0);
  EXPECT_GE(std::count_if(idle.begin(), idle.end(), [](const timed_byte& b) { return b.byte == 0xFE; }), 3);
  for (const timed_byte& b : idle) EXPECT_TRUE(b.byte == 0xFE || b.byte == 0xF8);

  say(block_request(0x00, 0x00));
  const std::vector<timed_byte> got = listen(time.now() + 3.0);
  bytes dump;
  // If no dump byte comes, first is never below last and the search below has an empty range.
  size_t first = got.size(), last = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // 0xF8 and above are real-time messages, which MIDI allows between the bytes of another
    // message, so they are set aside before the dump is compared.
    if (got[i].byte >= 0xF8) continue;
    dump.push_back(got[i].byte);
    first = std::min(first, i);
    last = i;
  }
  bytes inside;
  for (size_t i = first; i < last; ++i) {
    if (got[i].byte >= 0xF8) inside.push_back(got[i].byte);
  }
  EXPECT_NE(std::find(inside.begin(), inside.end(), 0xFE), inside.end());
  EXPECT_NE(std::find(inside.begin(), inside.end(), 0xF8), inside.end());
  // Without them the dump is the one a quiet synth sends.
  ASSERT_EQ(dump.size(), 2825u);
  EXPECT_EQ(bytes(dump.begin() + 8, dump.end() - 1), k1->bank(0x00, 0x00));
  // And they never crowd the wire.
  for (size_t i = 1; i < got.size(); ++i) ASSERT_GE(got[i].at - got[i - 1].at, midi_byte_seconds - 1e-9);
}

// The burst comes once, all of it at one moment just ahead of the first
// dump; the dump behind it and every other answer are as without it.
TEST_F(emulated_k1_test, a_burst_arrives_at_once_ahead_of_the_first_dump_only) {
  k1_options o;
  o.burst = 5000;
  make(o);
  say(presence_request);
  // The presence answer must not use up the burst, which waits for the first dump.
  EXPECT_EQ(listen_bytes(), presence_answer);
  say(block_request(0x00, 0x40));
  const std::vector<timed_byte> got = listen(time.now() + 5.0);
  ASSERT_GT(got.size(), 5000u);
  for (size_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(got[i].byte, 0xFE) << i;
    ASSERT_EQ(got[i].at, got[0].at) << i;
  }
  bytes dump;
  for (size_t i = 5000; i < got.size(); ++i) {
    dump.push_back(got[i].byte);
    EXPECT_GT(got[i].at, got[0].at);
  }
  const bytes expected = block_dump(0x00, 0x40, k1->bank(0x00, 0x40));
  EXPECT_EQ(dump, expected);
  say(block_request(0x00, 0x40));
  EXPECT_EQ(listen_bytes(), expected);
}

TEST_F(emulated_k1_test, tests_can_set_records_and_banks_but_not_of_the_wrong_size) {
  bytes rec = k1->record(0x01, 70);
  ASSERT_EQ(rec.size(), 76u);
  rec[0] = 'Z';
  k1->set_record(0x01, 70, rec);
  // Records count through the banks of 32, so 70 is 70 - 64 = 6 in bank 0x40, at byte 6 * 76 =
  // 456.
  EXPECT_EQ(k1->bank(0x01, 0x40)[6 * 76], 'Z');
  EXPECT_THROW(k1->set_record(0x00, 3, rec), std::invalid_argument);
  // Three banks of 32 make numbers 0 to 95; 96 is one too many, even with a record of valid single
  // size.
  EXPECT_THROW(k1->set_record(0x00, 96, k1->record(0x00, 3)), std::invalid_argument);
  EXPECT_THROW(k1->set_bank(0x00, 0x40, fresh_bank(0x00, 1)), std::invalid_argument);
  EXPECT_THROW(k1->set_bank(0x02, 0x00, fresh_bank(0x00, 1)), std::invalid_argument);
  EXPECT_THROW(k1->bank(0x00, 0x10), std::invalid_argument);
}

// One patch: asked for, it comes as F0 40 00 20 00 03 mm pp, record, F7;
// sent, it is written into that slot alone and answered as a block is.
TEST_F(emulated_k1_test, a_one_patch_request_is_answered_with_that_patch_alone) {
  say({0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x01, 0x41, 0xF7});
  const bytes got = listen_bytes();
  const bytes record = k1->record(0x01, 0x41);
  ASSERT_EQ(got.size(), 8 + record.size() + 1);
  EXPECT_EQ(bytes(got.begin(), got.begin() + 8), (bytes{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x01, 0x41}));
  EXPECT_EQ(bytes(got.begin() + 8, got.end() - 1), record);
}

TEST_F(emulated_k1_test, a_one_patch_dump_writes_one_slot_or_is_refused_as_a_block_is) {
  struct write_case {
    const char* options;
    size_t record_bytes;
    uint8_t memory;
    uint8_t answer;
  };
  for (const write_case& c : {write_case{"", 88, 0x00, 0x40}, write_case{"", 76, 0x00, 0x41},
                              write_case{"protect", 88, 0x00, 0x42}, write_case{"nocard", 88, 0x01, 0x43}}) {
    make(*parse_k1_options(c.options));
    const uint8_t number = 5;
    bytes record(c.record_bytes, 'Q');
    record.back() = checksum_of(record);
    bytes dump(8 + record.size() + 1, 0xF7);
    const bytes header = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, c.memory, number};
    std::copy(header.begin(), header.end(), dump.begin());
    std::copy(record.begin(), record.end(), dump.begin() + 8);
    const bytes before = k1->record(c.memory, number);
    const bytes neighbour = k1->record(c.memory, number + 1);
    say(dump);
    EXPECT_EQ(listen_bytes(), (bytes{0xF0, 0x40, 0x00, c.answer, 0x00, 0x03, 0xF7})) << c.options;
    EXPECT_EQ(k1->record(c.memory, number), c.answer == 0x40 ? record : before) << c.options;
    EXPECT_EQ(k1->record(c.memory, number + 1), neighbour) << c.options;
  }
}

TEST_F(emulated_k1_test, the_panel_sends_its_patch_once_a_second_after_the_link_opens) {
  make(*parse_k1_options("panel=i:D-8"));
  const double opened = time.now();
  const std::vector<timed_byte> got = listen(opened + 10.0);
  ASSERT_EQ(got.size(), 97U);
  EXPECT_GE(got.front().at - opened, 1.0);
  EXPECT_EQ(got[7].byte, 63);
  const bytes record = k1->record(0x00, 63);
  for (size_t i = 0; i < record.size(); ++i) EXPECT_EQ(got[8 + i].byte, record[i]) << i;
}

TEST_F(emulated_k1_test, badrecord_spoils_the_one_patch_dump_of_that_patch_of_a_bank) {
  make(*parse_k1_options("badrecord=2"));
  say({0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x21, 0xF7});  // i:A-2, patch 2 of its bank
  const bytes got = listen_bytes();
  ASSERT_EQ(got.size(), 97U);
  EXPECT_FALSE(record_checksum_ok(std::span<const uint8_t>(got).subspan(8, 88)));
  say({0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x21, 0xF7});
  const bytes again = listen_bytes();
  EXPECT_TRUE(record_checksum_ok(std::span<const uint8_t>(again).subspan(8, 88)));
}

}  // namespace
}  // namespace k1
