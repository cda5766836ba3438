#include "exchange/receive_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/bank_kinds.h"
#include "exchange_fixture.h"

namespace k1 {
namespace {

using testing::exchange_fixture;
using testing::k1_block;
using testing::with_bad_record;
using bytes = std::vector<uint8_t>;

// The blank at the end belongs to the text, since the comparisons are exact.
const std::string k1_silent = "    K1 not Responding... ";
const std::string not_a_k1_dump = "  Not a K1 dump! Not saved";
const std::string data_lost = "  MIDI data lost! Not saved";
const std::string looped = "  MIDI Out is looped to In!";

struct receive_fixture : exchange_fixture {
  receive_fixture() { choose(bank_kinds[1]); }  // Single 'I' Internal
  void choose(const bank_kind& k) { kind = k; }
  // The receive as the menus run it: the bank kind, and the program's
  // own dump areas.
  receive_result receive() {
    started = tm.clock.now();
    receive_request request{
        .channel = 0,
        .memory_byte = uint8_t(kind.memory_byte),
        .bank_start_number = uint8_t(kind.bank_start_number),
        .all_data = kind.all_data,
        .area = kind.all_data ? std::span<uint8_t>(p.st.all_data_area) : std::span<uint8_t>(p.st.single_block_area)};
    return receive_bank(p.mpu, p.m, request);
  }
  std::string message_of(const receive_result& r) const { return receive_report(r).text; }
  double took() const { return tm.clock.now() - started; }

  bank_kind kind{};
  double started = 0.0;
};

// Nothing is checked here: from + n must not pass the end of v, so a caller has to be sure of the
// size first.
bytes slice(const bytes& v, size_t from, size_t n) {
  return bytes(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + n));
}

class every_kind : public receive_fixture, public ::testing::WithParamInterface<bank_kind> {};

// The file carries the kind asked for in its header, the K1's blocks from
// offset 8 on, later All Data headers as they came.
TEST_P(every_kind, is_saved_in_the_bank_file_layout) {
  choose(GetParam());
  const receive_result r = receive();
  ASSERT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(message_of(r), "");
  const bytes& f = r.bank;
  const uint8_t memory = uint8_t(kind.memory_byte);
  // An All Data file starts with the header of its first block, so its bank byte is 00 whatever
  // bank number the kind carries.
  const uint8_t bank_byte = kind.all_data ? 0x00 : uint8_t(kind.bank_start_number);
  ASSERT_GE(f.size(), 8u);
  EXPECT_EQ(slice(f, 0, 8), (bytes{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank_byte}));

  if (kind.all_data) {
    ASSERT_EQ(f.size(), size_t(all_data_file_length));
    ASSERT_EQ(block_requests.size(), 3u);
    // The blocks have to be asked for in this order, since the file holds them one behind the
    // other in the same order.
    const uint8_t banks[] = {0x00, 0x20, 0x40};
    for (size_t i = 0; i < 3; ++i) {
      const auto expected = block_request(0, memory, banks[i]);
      EXPECT_EQ(block_requests[i], bytes(expected.begin(), expected.end())) << i;
    }
    // 2817 is the first block without its 8 header bytes, 2825 - 8, with the F7 included. The
    // header was compared above; the two later blocks are compared whole, headers and all.
    EXPECT_EQ(slice(f, 8, 2817), slice(k1_block(memory, 0x00, 0), 8, 2817));
    EXPECT_EQ(slice(f, second_block_offset, 2825), k1_block(memory, 0x20, 11));
    EXPECT_EQ(slice(f, third_block_offset, 2441), k1_block(memory, 0x40, 22));
    // Behind the third block's F7 stands one blank that came from no dump.
    EXPECT_EQ(f.back(), ' ');
  } else {
    // The file is one byte longer than the dump: 2826 for a Single bank and 2442 for a Multi bank.
    const size_t length = kind.bank_start_number == multi_bank ? multi_file_length : single_file_length;
    ASSERT_EQ(f.size(), length);
    ASSERT_EQ(block_requests.size(), 1u);
    EXPECT_EQ(block_requests[0], (bytes{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, memory, bank_byte, 0xF7}));
    // 9 is the 8 header bytes and the one trailing byte, so 2826 - 9 = 2817 bytes are compared, up
    // to and including the F7.
    EXPECT_EQ(slice(f, 8, length - 9), slice(k1_block(memory, bank_byte), 8, length - 9));
  }
}

INSTANTIATE_TEST_SUITE_P(all, every_kind, ::testing::ValuesIn(bank_kinds), [](const auto& param_info) {
  std::string name;
  for (char c : std::string(param_info.param.receive_label)) name += (c == ' ' || c == '\'') ? '_' : c;
  return name + "_" + std::to_string(param_info.index);
});

TEST_F(receive_fixture, a_single_bank_ends_with_the_next_byte_of_the_area_even_after_an_earlier_dump) {
  p.st.single_block_area[single_block_bytes] = 0x5A;
  EXPECT_EQ(receive().bank.back(), 0x5A);

  // A Multi bank is shorter: the byte after it is left from the Single dump.
  const auto single = k1_block(0x00, 0x00, 0);
  choose(bank_kinds[6]);
  dump_for = [](uint8_t memory, uint8_t bank, int) { return k1_block(memory, bank, 50); };
  const bytes f = receive().bank;
  ASSERT_EQ(f.size(), size_t(multi_file_length));
  EXPECT_EQ(f.back(), single[multi_block_bytes]);
}

TEST_F(receive_fixture, without_an_area_of_its_own_a_bank_ends_with_a_zero_or_a_blank) {
  receive_request request;
  request.bank_start_number = 0x40;
  const receive_result multi = receive_bank(p.mpu, p.m, request);
  ASSERT_EQ(multi.bank.size(), size_t(multi_file_length));
  EXPECT_EQ(multi.bank.back(), 0x00);
  // The bank number stays 40 from the Multi request above. With all_data set, the result is still
  // the whole three-block file.
  request.all_data = true;
  const receive_result all = receive_bank(p.mpu, p.m, request);
  ASSERT_EQ(all.bank.size(), size_t(all_data_file_length));
  EXPECT_EQ(all.bank.back(), ' ');
}

// How far a receive has got is told while each dump comes in, not only
// between blocks: the bytes of the dump asked for count, block by block,
// up to the whole bank.
TEST_F(receive_fixture, progress_grows_inside_each_block_up_to_the_whole_bank) {
  choose(bank_kinds[0]);  // All Data Internal: three blocks
  std::vector<transfer_progress> seen;
  receive_request request{.memory_byte = 0, .bank_start_number = 0, .all_data = true};
  request.progress = [&](const transfer_progress& now) { seen.push_back(now); };
  ASSERT_EQ(receive_bank(p.mpu, p.m, request).outcome, receive_outcome::received);

  ASSERT_FALSE(seen.empty());
  const size_t total = size_t(all_data_file_length) - 1;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].blocks, 3u);
    EXPECT_EQ(seen[i].bytes_total, total);
    EXPECT_LE(seen[i].bytes_done, total);
    if (i > 0) {
      EXPECT_GE(seen[i].block, seen[i - 1].block) << i;
      EXPECT_GE(seen[i].bytes_done, seen[i - 1].bytes_done) << i;
    }
  }
  EXPECT_EQ(seen.front().bytes_done, 0u);
  EXPECT_EQ(seen.back().bytes_done, total);
  EXPECT_EQ(seen.back().block, 3u);
  const size_t sizes[] = {size_t(single_block_bytes), size_t(single_block_bytes), size_t(multi_block_bytes)};
  size_t start = 0;
  for (size_t block = 1; block <= 3; start += sizes[block - 1], ++block) {
    const auto inside = std::count_if(seen.begin(), seen.end(), [&](const transfer_progress& t) {
      return t.block == block && t.bytes_done > start && t.bytes_done + 100 < start + sizes[block - 1];
    });
    EXPECT_GT(inside, 3) << "block " << block << " told only at its ends";
  }
}

// Another bank's dump coming in is no progress of the one asked for.
TEST_F(receive_fixture, progress_does_not_count_a_dump_that_was_not_asked_for) {
  dump_for = [](uint8_t memory, uint8_t, int) { return k1_block(memory, 0x20, 7); };  // 'i' for 'I'
  std::vector<transfer_progress> seen;
  receive_request request{.memory_byte = 0, .bank_start_number = 0};
  request.progress = [&](const transfer_progress& now) { seen.push_back(now); };
  EXPECT_NE(receive_bank(p.mpu, p.m, request).outcome, receive_outcome::received);
  // This holds for an empty list too: a report may be made or not, but none may count bytes of the
  // 'i' dump.
  for (const transfer_progress& t : seen) EXPECT_EQ(t.bytes_done, 0u);
}

// Whatever else comes first, the dump asked for is the one saved: each
// message that is not it is passed over, and the two seconds begin again
// at its end.
struct before_the_dump_case {
  const char* name;
  // Arrives 10 ms after the request.
  bytes before;
  double dump_delay;  // after the request, seconds
};

void PrintTo(const before_the_dump_case& c, std::ostream* os) { *os << c.name; }

class before_the_dump : public receive_fixture, public ::testing::WithParamInterface<before_the_dump_case> {};

TEST_P(before_the_dump, is_passed_over) {
  const before_the_dump_case& c = GetParam();
  // Keeps the fixture's own answer silent, so that the dump sent in on_message below is the one to
  // be received. Without this a dump could come early and the delay would test nothing.
  dump_for = [](uint8_t, uint8_t, int) { return bytes{}; };
  link.on_message = [&](const bytes& message, double sent_at) {
    answer(message, sent_at);
    link.arrive(sent_at + 0.01, c.before);
    // Bytes 6 and 7 of a block request, F0 40 00 01 00 03 mm bb F7, are the memory and the bank,
    // so the dump fits whatever was asked for.
    link.reply(sent_at + c.dump_delay, k1_block(message[6], message[7]));
  };
  const receive_result r = receive();
  ASSERT_EQ(r.outcome, receive_outcome::received) << message_of(r);
  EXPECT_EQ(slice(r.bank, 8, single_block_bytes - 8), slice(k1_block(0, 0), 8, single_block_bytes - 8));
}

INSTANTIATE_TEST_SUITE_P(
    all, before_the_dump,
    ::testing::Values(before_the_dump_case{"note_messages", {0x90, 0x3C, 0x40, 0x80, 0x3C}, 0.1},
                      before_the_dump_case{"another_makers_message", {0xF0, 0x43, 0x10, 0x01, 0xF7}, 0.1},
                      before_the_dump_case{"the_dump_of_another_bank", k1_block(0x00, 0x20), 0.1},
                      before_the_dump_case{"the_dump_of_the_other_memory", k1_block(0x01, 0x00), 0.1},
                      before_the_dump_case{"a_dump_from_another_channel",
                                           [] {
                                             bytes b = k1_block(0x00, 0x00);
                                             b[2] = 0x05;
                                             return b;
                                           }(),
                                           0.1},
                      // The other dump ends 0.9 s after the request; the start limit is
                      // counted again from there, so 2.5 s is in time.
                      before_the_dump_case{"a_late_dump_of_another_bank_then_ours_late", k1_block(0x00, 0x40), 2.5},
                      before_the_dump_case{
                          "a_message_cut_short", {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00, 0x01, 0x90}, 0.1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(receive_fixture, stale_input_from_before_the_request_is_dropped) {
  // Left in the ring from before the request: would pass for a dump.
  link.arrive(tm.clock.now(), k1_block(0, 0, 99));
  testing::run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.01);
  // Without bytes waiting in the ring the test would pass and prove nothing.
  ASSERT_GT(p.mpu.count(), 0);
  const receive_result r = receive();
  ASSERT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(slice(r.bank, 8, single_block_bytes - 8), slice(k1_block(0, 0), 8, single_block_bytes - 8));
}

TEST_F(receive_fixture, real_time_bytes_inside_the_dump_are_not_part_of_the_bank) {
  // Received first, without the extra bytes, as the measure for the second receive.
  const bytes clean = receive().bank;
  dump_for = [](uint8_t memory, uint8_t bank, int) {
    auto block = k1_block(memory, bank);
    // Goes from the back to the front, so that an insertion does not move the places still to
    // come. 2824 lies just before the F7 and 1 just after the F0; the odd offsets get FE and the
    // even ones F8.
    for (size_t at : {size_t(2824), size_t(1500), size_t(9), size_t(1)}) {
      block.insert(block.begin() + std::ptrdiff_t(at), at % 2 ? 0xFE : 0xF8);
    }
    return block;
  };
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(r.bank, clean);
}

TEST_F(receive_fixture, a_silent_k1_is_reported_after_two_seconds) {
  dump_for = [](uint8_t, uint8_t, int) { return bytes{}; };
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::silent);
  EXPECT_TRUE(r.bank.empty());
  EXPECT_EQ(receive_report(r).text, k1_silent);
  EXPECT_EQ(receive_report(r).bottom_row, 17);
  EXPECT_GE(took(), 2.0);
  EXPECT_LT(took(), 2.1);
}

TEST_F(receive_fixture, a_silent_card_adds_the_ram_card_line) {
  choose(bank_kinds[4]);  // Single 'I' External
  dump_for = [](uint8_t, uint8_t, int) { return bytes{}; };
  const receive_result r = receive();
  EXPECT_EQ(receive_report(r).text, "    K1 not Responding...        No RAM Card Installed.");
  EXPECT_EQ(receive_report(r).bottom_row, 18);
}

// Real-time bytes end no wait and keep none open: a K1 that sends only
// Active Sensing and clock is as silent as one that sends nothing.
TEST_F(receive_fixture, a_stream_of_real_time_bytes_is_silence) {
  dump_for = [](uint8_t, uint8_t, int) { return bytes{}; };
  // One clock byte for each byte time over 30 seconds leaves no gap on the line. If such bytes
  // began the wait anew, it would last far beyond the 2.1 seconds allowed below.
  link.every(tm.clock.now(), tm.clock.now() + 30.0, midi_byte_seconds, 0xF8);
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::silent);
  EXPECT_GE(took(), 2.0);
  EXPECT_LT(took(), 2.1);
}

TEST_F(receive_fixture, a_time_out_on_the_second_all_data_block_saves_nothing) {
  choose(bank_kinds[0]);
  dump_for = [](uint8_t memory, uint8_t bank, int n) { return n == 0 ? k1_block(memory, bank) : bytes{}; };
  const receive_result r = receive();
  EXPECT_EQ(block_requests.size(), 2u);
  EXPECT_EQ(r.outcome, receive_outcome::silent);
  EXPECT_TRUE(r.bank.empty());
}

TEST_F(receive_fixture, a_dump_that_stops_before_its_end_is_given_up_after_two_seconds) {
  dump_for = [this](uint8_t memory, uint8_t bank, int) {
    auto block = k1_block(memory, bank);
    // Cuts off the F7 with the rest, so nothing marks the end of the dump.
    block.resize(1000);
    // Active Sensing goes on, but it is no sign of the dump going on.
    link.every(tm.clock.now() + 0.5, tm.clock.now() + 30.0, 0.3, 0xFE);
    return block;
  };
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::stalled);
  EXPECT_EQ(message_of(r), k1_silent);
  // The two seconds run from the last byte of the dump, not from the request. A thousand bytes
  // take about 0.32 s at MIDI's 31250 bits a second and ten bits a byte, so the end comes at about
  // 2.32 s at the earliest.
  EXPECT_GE(took(), 2.0 + 1000 * midi_byte_seconds);
  EXPECT_LT(took(), 3.0);
}

// Messages that are not the dump, one after the other, never keep the
// wait for one block open past ten seconds.
TEST_F(receive_fixture, other_messages_without_end_are_given_up_after_ten_seconds) {
  dump_for = [](uint8_t, uint8_t, int) { return bytes{}; };
  const bytes foreign = {0xF0, 0x43, 0x10, 0x01, 0xF7};
  // The messages come 1.5 s apart, inside the two seconds that begin again after each, so that
  // limit never ends the wait. Forty of them last until about 58.5 s, far past the ten-second
  // limit that has to end it.
  for (int i = 0; i < 40; ++i) link.arrive(tm.clock.now() + 0.01 + 1.5 * i, foreign);
  const receive_result r = receive();
  // Something did come, so the outcome is not silent even though no dump was seen.
  EXPECT_EQ(r.outcome, receive_outcome::not_a_k1_dump);
  EXPECT_EQ(message_of(r), not_a_k1_dump);
  EXPECT_GE(took(), 10.0);
  EXPECT_LT(took(), 10.2);
}

TEST_F(receive_fixture, a_dump_longer_than_its_area_is_not_stored) {
  // Marks the other area, so that bytes running over into it would be seen. The single-block area
  // is copied instead and compared as a whole.
  std::fill(p.st.all_data_area.begin(), p.st.all_data_area.end(), uint8_t(0x33));
  const auto area_before = p.st.single_block_area;
  dump_for = [](uint8_t memory, uint8_t bank, int) {
    auto block = k1_block(memory, bank);
    // The 500 extra bytes go in front of the F7, which gives a well-formed message of 3325 bytes
    // that is wrong in its length alone.
    block.insert(block.end() - 1, 500, 0x11);
    return block;
  };
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::too_long);
  EXPECT_EQ(message_of(r), "   Dump too long! Not saved");
  EXPECT_EQ(p.st.single_block_area, area_before);
  EXPECT_TRUE(std::all_of(p.st.all_data_area.begin(), p.st.all_data_area.end(), [](uint8_t b) { return b == 0x33; }));
}

struct bad_block_case {
  const char* name;
  int kind;  // index into bank_kinds
  int change_at;
  // A value from 0 up replaces the byte at change_at and leaves the length as it is.
  int new_value;  // -1: cut the block short there; -2: grow it there
  const char* message;
};

class bad_blocks : public receive_fixture, public ::testing::WithParamInterface<bad_block_case> {};

TEST_P(bad_blocks, are_not_saved_as_banks) {
  const bad_block_case c = GetParam();
  choose(bank_kinds[size_t(c.kind)]);
  dump_for = [c](uint8_t memory, uint8_t bank, int n) {
    auto block = k1_block(memory, bank);
    if (n != (bank_kinds[size_t(c.kind)].all_data ? 2 : 0)) return block;
    if (c.new_value == -1) {
      block.resize(size_t(c.change_at));
      block.push_back(0xF7);
    } else if (c.new_value == -2) {
      block.insert(block.begin() + c.change_at, 0x01);
    } else {
      block[size_t(c.change_at)] = uint8_t(c.new_value);
    }
    return block;
  };
  const receive_result r = receive();
  EXPECT_TRUE(r.bank.empty());
  EXPECT_EQ(message_of(r), c.message);
  EXPECT_EQ(receive_report(r).bottom_row, 17);
}

// A status byte inside the dump, 90 or F0, breaks it off and is reported as lost data. FC is a
// real-time byte and is taken out of the stream, so the dump runs on to its F7 but ends one byte
// short, and is no K1 dump by its length. A wrong header byte gives that same message.
INSTANTIATE_TEST_SUITE_P(
    all, bad_blocks,
    ::testing::Values(bad_block_case{"other_maker", 1, 1, 0x43, not_a_k1_dump.c_str()},
                      bad_block_case{"other_channel", 1, 2, 0x05, not_a_k1_dump.c_str()},
                      bad_block_case{"other_function", 1, 3, 0x20, not_a_k1_dump.c_str()},
                      bad_block_case{"other_group", 1, 4, 0x01, not_a_k1_dump.c_str()},
                      bad_block_case{"other_machine", 1, 5, 0x04, not_a_k1_dump.c_str()},
                      bad_block_case{"other_memory", 1, 6, 0x01, not_a_k1_dump.c_str()},
                      bad_block_case{"other_bank", 1, 7, 0x20, not_a_k1_dump.c_str()},
                      bad_block_case{"short_single", 1, 2000, -1, not_a_k1_dump.c_str()},
                      bad_block_case{"long_multi", 6, 100, -2, not_a_k1_dump.c_str()},
                      bad_block_case{"short_multi", 6, 2439, -1, not_a_k1_dump.c_str()},
                      bad_block_case{"foreign_third_all_data_block", 0, 1, 0x41, not_a_k1_dump.c_str()},
                      bad_block_case{"third_all_data_block_of_the_first_bank", 0, 7, 0x00, not_a_k1_dump.c_str()},
                      bad_block_case{"note_on_inside", 1, 1000, 0x90, data_lost.c_str()},
                      bad_block_case{"new_message_inside", 1, 1000, 0xF0, data_lost.c_str()},
                      bad_block_case{"a_data_byte_lost_to_a_clock_byte", 1, 1000, 0xFC, not_a_k1_dump.c_str()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A record whose checksum does not hold is a damaged block: it is asked
// for once more, and taken when it comes whole.
TEST_F(receive_fixture, a_block_with_a_bad_record_is_asked_for_once_more_and_taken_when_good) {
  choose(bank_kinds[0]);
  dump_for = [](uint8_t memory, uint8_t bank, int n) {
    const auto block = k1_block(memory, bank, bank);
    return n == 1 ? with_bad_record(block, 11) : block;
  };
  const receive_result r = receive();
  ASSERT_EQ(r.outcome, receive_outcome::received) << message_of(r);
  ASSERT_EQ(block_requests.size(), 4u);
  EXPECT_EQ(block_requests[1], block_requests[2]);
  EXPECT_EQ(slice(r.bank, second_block_offset, single_block_bytes), k1_block(0, 0x20, 0x20));
}

struct bad_twice_case {
  const char* name;
  int kind;
  int bad_block;  // from 0
  // Counted from 0 within the block. The message shows a letter for each group of eight and a
  // number from 1: 11 = 1 x 8 + 3 is B-4, and 30 = 3 x 8 + 6 is D-7.
  int record;
  const char* message;
};

class bad_twice : public receive_fixture, public ::testing::WithParamInterface<bad_twice_case> {};

TEST_P(bad_twice, saves_nothing_and_names_the_record) {
  const bad_twice_case& c = GetParam();
  choose(bank_kinds[size_t(c.kind)]);
  dump_for = [&c](uint8_t memory, uint8_t bank, int n) {
    const auto block = k1_block(memory, bank);
    // Both tries of the block; a later record is bad too, the first counts.
    return n == c.bad_block || n == c.bad_block + 1 ? with_bad_record(with_bad_record(block, c.record), 31) : block;
  };
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::bad_data);
  EXPECT_TRUE(r.bank.empty());
  EXPECT_EQ(block_requests.size(), size_t(c.bad_block + 2));
  const k1_message m = receive_report(r);
  EXPECT_EQ(m.text, c.message);
  EXPECT_EQ(m.bottom_row, 17);
  EXPECT_LE(m.text.size(), 27u);
}

INSTANTIATE_TEST_SUITE_P(all, bad_twice,
                         ::testing::Values(bad_twice_case{"single", 1, 0, 11, " Bad data: B-4! Not saved"},
                                           bad_twice_case{"multi", 7, 0, 0, " Bad data: A-1! Not saved"},
                                           bad_twice_case{"all_data_first", 0, 0, 30, " Bad data: I:D-7! Not saved"},
                                           bad_twice_case{"all_data_second", 0, 1, 11, " Bad data: i:B-4! Not saved"},
                                           bad_twice_case{"all_data_card_second", 3, 1, 8,
                                                          " Bad data: e:B-1! Not saved"},
                                           bad_twice_case{"all_data_multi", 0, 2, 31, " Bad data: M:D-8! Not saved"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A MIDI thru loop brings our own request back. With the K1 there too,
// its dump is taken; without it, the loop is named.
TEST_F(receive_fixture, our_own_request_read_back_is_passed_over_and_named_when_nothing_else_came) {
  link.on_message = [this](const bytes& message, double sent_at) {
    // The echo is put on the line before the answer, so the program meets its own request first
    // and has to read on to find the dump.
    link.arrive(sent_at, message);
    answer(message, sent_at);
  };
  EXPECT_EQ(receive().outcome, receive_outcome::received);

  // on_message stays as it was, so from here on the echo is all that comes back.
  dump_for = [](uint8_t, uint8_t, int) { return bytes{}; };
  const receive_result r = receive();
  EXPECT_EQ(r.outcome, receive_outcome::looped);
  EXPECT_EQ(message_of(r), looped);
  EXPECT_EQ(receive_report(r).bottom_row, 17);
}

TEST(receive_overrun, a_ring_that_overflowed_during_the_dump_saves_nothing) {
  // An unpaced card hands the processor bytes faster than anyone drains them.
  testing::test_machine tm;
  testing::fake_link link;
  // Built by hand instead of taken from the fixture, because the last argument has to be false for
  // a card that does not pace its bytes.
  mpu401_card card(tm.bus, &link, 2, 0x330, false);
  program p(tm.m);
  ASSERT_EQ(p.mpu.mpu_install(0x330, 2), 1);
  p.mpu.mpu_command(0x3F);
  p.mpu.mpu_select_sink(sink_kind::buffer);
  link.on_message = [&](const bytes& message, double sent_at) {
    // Only the request for the first block is answered; the loss has to be noticed there.
    if (message[6] == 0x00 && message[7] == 0x00) {
      auto block = k1_block(0, 0);
      // The block grows to 4025 bytes, longer than a Single dump but shorter than a whole All Data
      // bank, which is what the request below asks for.
      block.insert(block.begin() + 100, 1200, 0x11);
      // A spacing of 0.0 makes all the bytes arrive at one moment, which leaves the program no
      // time to drain the ring between them.
      link.arrive(sent_at + 0.001, block, 0.0);
    }
  };
  receive_request request;
  request.all_data = true;
  const receive_result r = receive_bank(p.mpu, p.m, request);
  EXPECT_EQ(r.outcome, receive_outcome::data_lost);
  EXPECT_EQ(receive_report(r).text, data_lost);
}

// Every message a receive leaves, in its box: a one-line message is at
// most 27 characters, since a box of one line scrolls on its last cell.
TEST(receive_messages, fit_their_boxes) {
  for (receive_outcome o : {receive_outcome::no_interface, receive_outcome::silent, receive_outcome::stalled,
                            receive_outcome::looped, receive_outcome::not_a_k1_dump, receive_outcome::too_long,
                            receive_outcome::data_lost, receive_outcome::bad_data}) {
    for (bool all_data : {false, true}) {
      receive_result r;
      r.outcome = o;
      r.memory_byte = 0x01;
      r.all_data = all_data;
      r.bad_bank_start = 0x40;
      r.bad_record = 31;
      const k1_message m = receive_report(r);
      ASSERT_FALSE(m.text.empty());
      if (m.bottom_row == 17) {
        EXPECT_LE(m.text.size(), 27u) << m.text;
      }
      EXPECT_LE(m.text.size(), size_t(28 * (m.bottom_row - 16))) << m.text;
    }
  }
  receive_result none;
  none.outcome = receive_outcome::no_interface;
  EXPECT_EQ(receive_report(none).text, "     MPU-401 not found!");
  none.outcome = receive_outcome::received;
  EXPECT_EQ(receive_report(none).text, "");
}

}  // namespace
}  // namespace k1
