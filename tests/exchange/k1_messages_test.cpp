// The K1's System Exclusive bytes as they are on the wire, written out
// once here, and both ends held to them: the program's messages and
// checks, and the emulated K1, which keeps its own message and checksum
// code so that it checks the program's. Neither side is tested against
// the other.
#include "exchange/k1_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "exchange/k1_presence.h"
#include "exchange/receive_bank.h"
#include "exchange/send_bank.h"
#include "exchange_fixture.h"
#include "platform/links/emulated_k1.h"

namespace k1 {
namespace {

using testing::exchange_fixture;
using bytes = std::vector<uint8_t>;

// Request and answer share F0 40 00 and part at the fourth byte, 60 against 61. The answer then
// has 00 03 before its F7.
const bytes presence_request_bytes = {0xF0, 0x40, 0x00, 0x60, 0xF7};
const bytes presence_answer_bytes = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};

struct bank_bytes {
  const char* name;
  uint8_t memory;
  uint8_t bank;
  bytes request;      // F0 40 00 01 00 03 mm bb F7
  bytes dump_header;  // F0 40 00 21 00 03 mm bb
  // Bytes in one record, checksum included. literal_dump picks the known record by it, so a dump
  // is 8 + 32 x 88 + 1 = 2825 bytes long, or 8 + 32 x 76 + 1 = 2441 for a Multi bank.
  size_t record_size;
};

// The order is part of the tests: the write cases further down name their banks by index (0, 1, 3
// and 5), and the program's write test takes banks[0]. A new entry belongs at the end. The entries
// pair memory 00 and 01 with bank 00, 20 and 40.
const bank_bytes banks[] = {
    {.name = "internal_I",
     .memory = 0x00,
     .bank = 0x00,
     .request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7},
     .dump_header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00},
     .record_size = 88},
    {.name = "internal_i",
     .memory = 0x00,
     .bank = 0x20,
     .request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x20, 0xF7},
     .dump_header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x20},
     .record_size = 88},
    {.name = "internal_multi",
     .memory = 0x00,
     .bank = 0x40,
     .request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0xF7},
     .dump_header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40},
     .record_size = 76},
    {.name = "external_E",
     .memory = 0x01,
     .bank = 0x00,
     .request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0xF7},
     .dump_header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x00},
     .record_size = 88},
    {.name = "external_e",
     .memory = 0x01,
     .bank = 0x20,
     .request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x20, 0xF7},
     .dump_header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x20},
     .record_size = 88},
    {.name = "external_multi",
     .memory = 0x01,
     .bank = 0x40,
     .request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x40, 0xF7},
     .dump_header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x40},
     .record_size = 76},
};

struct answer_bytes {
  const char* name;
  uint8_t code;
  bytes answer;  // F0 40 00 4x 00 03 F7
};

// Sorted by code with no gap, because the emulated K1's write test finds its entry as answers[code
// - 0x40]: 0x42 gives index 2, write_protected.
const answer_bytes answers[] = {
    {"written", 0x40, {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}},
    {"data_error", 0x41, {0xF0, 0x40, 0x00, 0x41, 0x00, 0x03, 0xF7}},
    {"write_protected", 0x42, {0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}},
    {"no_ram_card", 0x43, {0xF0, 0x40, 0x00, 0x43, 0x00, 0x03, 0xF7}},
};

// Records whose checksums were worked out by hand: (sum of the other
// bytes + 0xA5) AND 0x7F.
struct known_record {
  const char* name;
  bytes record;  // checksum included
};

// Pads the name with (i * step) AND 7F up to the last byte but one, then puts the given checksum
// there as it is, without working it out. With step 7 and a name of ten characters, offset 10
// holds 70 and offset 19 holds 133 AND 127 = 5. The mask keeps the filler below 80, so none of it
// can pass for a MIDI status byte. The name has to be shorter than size, or the record comes out
// too long.
bytes record_of(const std::string& name, size_t size, int step, uint8_t checksum) {
  bytes r(name.begin(), name.end());
  for (size_t i = r.size(); i + 1 < size; ++i) r.push_back(uint8_t((int(i) * step) & 0x7F));
  r.push_back(checksum);
  return r;
}

const known_record known_records[] = {
    // 87 x 7F = 0x2B29, + A5 = 0x2BCE.
    {"single_all_7f",
     [] {
       bytes r(88, 0x7F);
       r.back() = 0x4E;
       return r;
     }()},
    // 75 x 7F = 0x2529, + A5 = 0x25CE.
    {"multi_all_7f",
     [] {
       bytes r(76, 0x7F);
       // 75 x 127 = 9525, and 165 more makes 9690. Taking off 75 x 128 = 9600 leaves 90, which is
       // 5A.
       r.back() = 0x5A;
       return r;
     }()},
    {"single_named", record_of("Tonquill 1", 88, 7, 0x5E)},
    {"multi_named", record_of("Multi Two ", 76, 3, 0x28)},
};

// 32 copies of the known record of the bank's size with the literal header
// in front and F7 behind: a dump as the K1 sends it.
bytes literal_dump(const bank_bytes& b) {
  // Entries 2 and 3 are the named records of 88 and 76 bytes, so their places in known_records
  // must not change. A size other than 88 is taken for a Multi record.
  const bytes& record = known_records[b.record_size == 88 ? 2 : 3].record;
  bytes dump = b.dump_header;
  for (int i = 0; i < 32; ++i) dump.insert(dump.end(), record.begin(), record.end());
  dump.push_back(0xF7);
  return dump;
}

// ---- The program ------------------------------------------------------

TEST(k1_messages_of_the_program, are_the_literal_bytes) {
  EXPECT_EQ(bytes(presence_request.begin(), presence_request.end()), presence_request_bytes);
  for (const bank_bytes& b : banks) {
    SCOPED_TRACE(b.name);
    const auto request = block_request(0x00, b.memory, b.bank);
    EXPECT_EQ(bytes(request.begin(), request.end()), b.request);
  }
}

TEST(k1_messages_of_the_program, checksums_of_known_records_are_the_worked_out_ones) {
  for (const known_record& k : known_records) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(patch_record_checksum(k.record), k.record.back());
    EXPECT_TRUE(patch_record_checksum_holds(k.record));
    bytes spoilt = k.record;
    // One flipped bit moves the sum by one, so the seven-bit checksum cannot still match by
    // chance. Offset 20 lies well before the checksum in both record sizes.
    spoilt[20] ^= 0x01;
    EXPECT_FALSE(patch_record_checksum_holds(spoilt));
  }
}

// The program with a scripted K1 that answers with the literal bytes.
struct program_on_the_wire : exchange_fixture {};

TEST_F(program_on_the_wire, sends_the_literal_presence_request_and_takes_the_literal_answer) {
  link.on_message = [this](const bytes& message, double sent_at) {
    // The answer is sent only when the request matches byte for byte, so a wrong request would end
    // in silence and fail the outcome below.
    if (message == presence_request_bytes) link.reply(sent_at + 0.005, presence_answer_bytes);
  };
  EXPECT_EQ(check_k1_presence(p.mpu, p.m), presence_outcome::answered);
  EXPECT_EQ(link.sent_bytes(), presence_request_bytes);
}

TEST_F(program_on_the_wire, receives_a_literal_dump_and_reads_it_as_its_bank) {
  for (const bank_bytes& b : banks) {
    SCOPED_TRACE(b.name);
    dump_for = [&](uint8_t, uint8_t, int) { return literal_dump(b); };
    // The banks share one fixture, so the request of the bank before has to go, or the count of
    // one below would not hold.
    block_requests.clear();
    const receive_result r =
        receive_bank(p.mpu, p.m, receive_request{.memory_byte = b.memory, .bank_start_number = b.bank});
    ASSERT_EQ(r.outcome, receive_outcome::received);
    ASSERT_EQ(block_requests.size(), 1u);
    EXPECT_EQ(block_requests[0], b.request);
    // The file is the dump and one trailing byte; read back, it is this bank.
    const bytes dump = literal_dump(b);
    ASSERT_EQ(r.bank.size(), dump.size() + 1);
    EXPECT_EQ(bytes(r.bank.begin(), r.bank.end() - 1), dump);
    const std::optional<bank_image> image = read_bank_image(r.bank);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->blocks[0].memory_byte, b.memory);
    EXPECT_EQ(image->blocks[0].bank_start_number, b.bank);
  }
}

TEST_F(program_on_the_wire, takes_each_literal_write_answer_for_its_code) {
  // A bank file is the dump and one more byte, so a zero is added before it is read: 2825 bytes
  // become 2826.
  bytes file = literal_dump(banks[0]);
  file.push_back(0x00);
  const std::optional<bank_image> image = read_bank_image(file);
  ASSERT_TRUE(image);
  for (const answer_bytes& a : answers) {
    SCOPED_TRACE(a.name);
    answer_for = [&](int) { return a.answer; };
    const send_result r = send_bank(p.mpu, p.m, bank_send_request(*image));
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.answers[0], a.code);
    // 40 alone counts as written. 41, 42 and 43 are all refusals, and the code kept in answers
    // tells them apart.
    EXPECT_EQ(r.outcome, a.code == 0x40 ? send_outcome::written : send_outcome::refused);
  }
}

// ---- The emulated K1 --------------------------------------------------

struct emulated_k1_on_the_wire : ::testing::Test {
  // What the synth sends back for `message`, all of it.
  bytes answer_to(const bytes& message) {
    // The clock stands still while the message goes in, so the five seconds below begin at its
    // last byte.
    for (uint8_t b : message) k1->send(b, time.now());
    bytes got;
    const double until = time.now() + 5.0;
    // Jumps the clock from one arrival to the next and gathers what is there each time. It ends
    // when the next arrival lies past the limit, or when a read brings nothing, so that it cannot
    // go round for ever at the same moment. A dump of 2825 bytes does not fit a chunk of 256 and
    // is put together over several rounds.
    for (double next = k1->next_arrival(); next <= until; next = k1->next_arrival()) {
      time.advance_to(next);
      uint8_t chunk[256];
      const size_t n = k1->receive(time.now(), chunk, sizeof chunk);
      if (n == 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }
  // Puts a new synth on the same clock, so that a write case starts with its own options and
  // nothing left from the case before.
  void make(k1_options o) { k1 = std::make_unique<emulated_k1>(time, o); }

  // Has to stay in front of k1: members are initialised in the order they are declared, and k1 is
  // built from it.
  virtual_clock time;
  std::unique_ptr<emulated_k1> k1 = std::make_unique<emulated_k1>(time, k1_options{.fast = true});
};

TEST_F(emulated_k1_on_the_wire, answers_the_literal_presence_request) {
  EXPECT_EQ(answer_to(presence_request_bytes), presence_answer_bytes);
}

TEST_F(emulated_k1_on_the_wire, answers_a_literal_block_request_with_the_literal_dump) {
  for (const bank_bytes& b : banks) {
    SCOPED_TRACE(b.name);
    const bytes dump = literal_dump(b);
    // set_bank is given the 32 records alone, so the 8 header bytes and the closing F7 are cut off
    // here. The answer must have both again to equal the dump.
    k1->set_bank(b.memory, b.bank, bytes(dump.begin() + 8, dump.end() - 1));
    EXPECT_EQ(answer_to(b.request), dump);
  }
}

TEST_F(emulated_k1_on_the_wire, checksums_of_known_records_are_the_worked_out_ones) {
  for (const known_record& k : known_records) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(record_checksum(k.record), k.record.back());
    EXPECT_TRUE(record_checksum_ok(k.record));
    bytes spoilt = k.record;
    spoilt[20] ^= 0x01;
    EXPECT_FALSE(record_checksum_ok(spoilt));
  }
}

TEST_F(emulated_k1_on_the_wire, answers_a_literal_dump_with_the_literal_write_answers) {
  struct write_case {
    const char* what;
    k1_options options;
    size_t bank;  // in `banks`
    // Counted from the start of the dump, header included: 8 + 87 = 95 is the checksum of the
    // first 88-byte record, which goes from 5E to 5F.
    int spoil;    // a record byte changed, or -1
    uint8_t code;
  };
  // The case without a card writes to entry 3, external_E, because it is the external memory that
  // lies on the card.
  const write_case cases[] = {
      {"written", {.fast = true}, 0, -1, 0x40},
      {"written_multi", {.fast = true}, 5, -1, 0x40},
      {"checksum_off_by_one", {.fast = true}, 1, 8 + 87, 0x41},
      {"protected", {.protect = true, .fast = true}, 0, -1, 0x42},
      {"no_card", {.card = false, .fast = true}, 3, -1, 0x43},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.what);
    make(c.options);
    bytes dump = literal_dump(banks[c.bank]);
    if (c.spoil >= 0) dump[size_t(c.spoil)] = uint8_t(dump[size_t(c.spoil)] + 1);
    EXPECT_EQ(answer_to(dump), answers[c.code - 0x40].answer);
  }
}

}  // namespace
}  // namespace k1
