// One patch with the emulated K1 behind the card, at wire speed: fetched,
// written into one slot and nowhere else, played.
#include "exchange/patch_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_slot.h"
#include "exchange/one_patch.h"
#include "exchange_fixture.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

struct patch_bench {
  explicit patch_bench(const std::string& options = "")
      : k1(tm.clock, parse_k1_options(options).value()), card(tm.bus, &k1, 2, 0x330, !k1.options().fast), p(tm.m) {
    EXPECT_EQ(p.mpu.mpu_install(0x330, 2), 1);
    EXPECT_EQ(p.mpu.mpu_command(0x3F), 1);
    p.mpu.mpu_select_sink(sink_kind::buffer);
  }
  // Both memories, every record.
  bytes everything() const {
    bytes all;
    for (const uint8_t memory : {internal_memory, external_memory}) {
      for (const uint8_t bank : {first_single_bank, second_single_bank, multi_bank}) {
        const bytes b = k1.bank(memory, bank);
        all.insert(all.end(), b.begin(), b.end());
      }
    }
    return all;
  }

  testing::test_machine tm;
  emulated_k1 k1;
  mpu401_card card;
  program p;
};

k1_slot slot(const char* text) { return parse_k1_slot(text).value(); }

// A record of the slot's kind that the K1 does not hold: its own, with
// its name changed and the checksum made right.
bytes changed_record(const patch_bench& b, const k1_slot& s) {
  bytes r = b.k1.record(s.memory_byte, s.number);
  r[0] = uint8_t(r[0] == 'Z' ? 'Y' : 'Z');
  r.back() = patch_record_checksum(r);
  return r;
}

TEST(k1_slot, names_and_numbers_agree_for_every_slot_of_both_memories) {
  int seen = 0;
  for (const uint8_t memory : {internal_memory, external_memory}) {
    for (uint8_t n = 0; n < one_patch::slots_per_memory; ++n) {
      const k1_slot s{memory, n};
      EXPECT_EQ(parse_k1_slot(k1_slot_text(s)), s) << k1_slot_text(s);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 192);
  struct named {
    const char* text;
    uint8_t memory;
    uint8_t number;
  };
  for (const named& c : {named{"I:A-1", 0, 0}, named{"I:B-1", 0, 8}, named{"i:A-1", 0, 32}, named{"e:D-8", 1, 63},
                         named{"MI:A-1", 0, 64}, named{"ME:D-8", 1, 95}}) {
    EXPECT_EQ(parse_k1_slot(c.text), (k1_slot{c.memory, c.number})) << c.text;
  }
  for (const char* bad : {"", "I:", "i:A-9", "M:A-1", "mi:A-1", "I:a-1", "IA-1", "I:A-1 ", "X:A-1", "I:E-1"}) {
    EXPECT_FALSE(parse_k1_slot(bad).has_value()) << bad;
  }
}

TEST(patch_exchange, fetch_brings_the_slots_record_in_its_one_patch_dump) {
  for (const char* text : {"I:A-1", "i:D-8", "E:B-3", "MI:C-2", "ME:D-8"}) {
    patch_bench b;
    const k1_slot s = slot(text);
    const patch_fetch_result r = fetch_patch(b.p.mpu, b.p.m, s);
    ASSERT_EQ(r.outcome, receive_outcome::received) << text;
    EXPECT_EQ(r.dump.size(), one_patch::dump_bytes(s.number)) << text;
    EXPECT_EQ(r.record(), b.k1.record(s.memory_byte, s.number)) << text;
    const auto request = patch_request(0, s.memory_byte, s.number);
    EXPECT_EQ(b.k1.received_messages().back(), bytes(request.begin(), request.end())) << text;
  }
}

// Real-time bytes inside the dump are no part of what is kept.
TEST(patch_exchange, fetch_leaves_real_time_bytes_out_of_the_dump) {
  patch_bench b("sensing,burst=3000");
  b.tm.clock.advance(2.0);
  const k1_slot s = slot("i:A-4");
  const patch_fetch_result r = fetch_patch(b.p.mpu, b.p.m, s);
  ASSERT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(r.dump.front(), 0xF0);
  EXPECT_EQ(r.dump.back(), 0xF7);
  EXPECT_EQ(r.record(), b.k1.record(s.memory_byte, s.number));
}

TEST(patch_exchange, a_damaged_record_is_asked_for_once_more) {
  patch_bench b("badrecord=4");
  const k1_slot s = slot("I:A-4");  // patch 4 of its bank
  const patch_fetch_result r = fetch_patch(b.p.mpu, b.p.m, s);
  ASSERT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(r.record(), b.k1.record(s.memory_byte, s.number));
  EXPECT_EQ(b.k1.received_messages().size(), 2U);
}

struct failed_fetch {
  const char* options;
  const char* slot;
  receive_outcome outcome;
  const char* message;
};

TEST(patch_exchange, a_fetch_that_brings_no_good_patch_says_why) {
  for (const failed_fetch& c : {
           failed_fetch{"silent", "I:A-1", receive_outcome::silent, "    K1 not Responding... "},
           failed_fetch{"nocard", "e:A-1", receive_outcome::silent,
                        "    K1 not Responding...        No RAM Card Installed."},
           failed_fetch{"stall=40", "I:A-1", receive_outcome::stalled, "    K1 not Responding... "},
           failed_fetch{"wrongbank", "I:A-1", receive_outcome::not_a_k1_dump, "  Not a K1 dump! Not saved"},
           failed_fetch{"silent,echo", "I:A-1", receive_outcome::looped, "  MIDI Out is looped to In!"},
       }) {
    patch_bench b(c.options);
    const patch_fetch_result r = fetch_patch(b.p.mpu, b.p.m, slot(c.slot));
    EXPECT_EQ(r.outcome, c.outcome) << c.options;
    EXPECT_TRUE(r.dump.empty()) << c.options;
    EXPECT_EQ(patch_fetch_report(r, slot(c.slot)).text, c.message) << c.options;
  }
}

TEST(patch_exchange, a_record_bad_both_times_is_named_by_its_k1_slot) {
  patch_bench b;
  bytes r = b.k1.record(internal_memory, 33);
  r.back() = uint8_t((r.back() + 1) & 0x7F);
  b.k1.set_record(internal_memory, 33, r);
  const patch_fetch_result got = fetch_patch(b.p.mpu, b.p.m, slot("i:A-2"));
  EXPECT_EQ(got.outcome, receive_outcome::bad_data);
  EXPECT_EQ(patch_fetch_report(got, slot("i:A-2")).text, " Bad data: i:A-2! Not saved");
}

TEST(patch_exchange, put_changes_exactly_one_slot_of_both_memories) {
  for (const char* text : {"I:A-1", "i:D-8", "e:C-5", "MI:B-2", "ME:A-8"}) {
    patch_bench b;
    const k1_slot s = slot(text);
    const bytes record = changed_record(b, s);
    bytes expected = b.everything();
    const size_t at = (s.memory_byte == external_memory ? k1_memory::bytes : 0) + k1_memory::record_offset(s.number);
    std::copy(record.begin(), record.end(), expected.begin() + std::ptrdiff_t(at));

    const send_result sent = put_patch(b.p.mpu, b.p.m, s, record);
    ASSERT_EQ(sent.outcome, send_outcome::written) << text;
    EXPECT_EQ(send_report(sent).text, "    Write Successful...");
    EXPECT_EQ(b.everything(), expected) << text;
  }
}

TEST(patch_exchange, a_refused_put_says_why_and_changes_nothing) {
  struct refused {
    const char* options;
    const char* slot;
    const char* message;
  };
  for (const refused& c : {refused{"protect", "I:A-1", "    K1 is Write Protected"},
                           refused{"nocard", "E:A-1", "    No RAM Card Installed!"}}) {
    patch_bench b(c.options);
    const k1_slot s = slot(c.slot);
    const bytes before = b.everything();
    const send_result sent = put_patch(b.p.mpu, b.p.m, s, changed_record(b, s));
    EXPECT_NE(sent.outcome, send_outcome::written) << c.options;
    EXPECT_EQ(send_report(sent).text, c.message) << c.options;
    EXPECT_EQ(b.everything(), before) << c.options;
  }
}

// With its MIDI out unplugged the K1 still takes the write: only its
// answer is missing, so the caller cannot tell the slot unchanged.
TEST(patch_exchange, an_unanswered_put_is_reported_as_such) {
  for (const char* options : {"silent", "silent,echo"}) {
    patch_bench b(options);
    const k1_slot s = slot("I:A-1");
    const send_result sent = put_patch(b.p.mpu, b.p.m, s, changed_record(b, s));
    EXPECT_EQ(sent.outcome, std::string(options) == "silent" ? send_outcome::unanswered : send_outcome::looped);
  }
}

TEST(patch_exchange, a_record_with_a_bad_checksum_is_refused_by_the_k1) {
  patch_bench b;
  const k1_slot s = slot("I:A-1");
  bytes record = changed_record(b, s);
  record.back() = uint8_t((record.back() + 1) & 0x7F);
  const bytes before = b.everything();
  EXPECT_EQ(send_report(put_patch(b.p.mpu, b.p.m, s, record)).text, "    Data Send Error!");
  EXPECT_EQ(b.everything(), before);
}

TEST(patch_exchange, a_single_never_goes_into_a_multi_slot) {
  patch_bench b;
  const bytes single = b.k1.record(internal_memory, 0);
  EXPECT_THROW(put_patch(b.p.mpu, b.p.m, slot("MI:A-1"), single), std::invalid_argument);
  EXPECT_TRUE(b.k1.received_messages().empty());
}

// The panel's patch arrives unasked: a fetch meanwhile still gets its own.
TEST(patch_exchange, a_patch_from_the_panel_does_not_answer_a_fetch_of_another_slot) {
  patch_bench b("panel=i:D-8");
  b.tm.clock.advance(0.999);
  const patch_fetch_result r = fetch_patch(b.p.mpu, b.p.m, slot("I:A-1"));
  ASSERT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(r.record(), b.k1.record(internal_memory, 0));
}

}  // namespace
}  // namespace k1

namespace k1 {
namespace {

TEST(one_patch_messages, are_the_bytes_the_k1_documents) {
  const auto request = patch_request(0, external_memory, 10);
  EXPECT_EQ(bytes(request.begin(), request.end()), (bytes{0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x01, 0x0A, 0xF7}));
  const bytes record(single_record_size, 0x11);
  const bytes dump = patch_dump(0, internal_memory, 63, record);
  ASSERT_EQ(dump.size(), 97U);
  EXPECT_EQ(bytes(dump.begin(), dump.begin() + 8), (bytes{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x3F}));
  EXPECT_EQ(dump.back(), 0xF7);
  EXPECT_EQ(one_patch::dump_bytes(64), 85U);
}

struct audition_bench : testing::exchange_fixture {};

// The program change picks the slot, the chord sounds on the channel
// asked, and every note that went on goes off once the hold is over.
TEST_F(audition_bench, plays_the_slot_on_the_channel_asked_for_as_long_as_asked) {
  const double start = tm.clock.now();
  play_audition(p.mpu, p.m, parse_k1_slot("i:D-8").value(), {.midi_channel = 4, .hold_seconds = 1.5});
  const bytes sent = link.sent_bytes();
  EXPECT_EQ(sent,
            (bytes{0xC4, 63, 0x94, 60, 100, 0x94, 64, 100, 0x94, 67, 100, 0x84, 60, 0, 0x84, 64, 0, 0x84, 67, 0}));
  double first_off = 0.0;
  for (const auto& s : link.sent) {
    if (s.byte == 0x84) {
      first_off = s.when;
      break;
    }
  }
  EXPECT_GE(first_off - start, 1.5);
  EXPECT_LT(first_off - start, 1.6);
}

TEST_F(audition_bench, a_stop_ends_the_chord_at_once_with_its_note_offs) {
  int asked = 0;
  play_audition(p.mpu, p.m, parse_k1_slot("MI:A-1").value(), {.midi_channel = 0, .hold_seconds = 10.0},
                [&] { return ++asked > 3; });
  const bytes sent = link.sent_bytes();
  ASSERT_EQ(sent.size(), 20U);
  EXPECT_EQ(sent[1], 64);  // MI:A-1 is program 64
  EXPECT_EQ(bytes(sent.end() - 9, sent.end()), (bytes{0x80, 60, 0, 0x80, 64, 0, 0x80, 67, 0}));
  EXPECT_LT(link.sent.back().when - link.sent.front().when, 1.0);
}

}  // namespace
}  // namespace k1
