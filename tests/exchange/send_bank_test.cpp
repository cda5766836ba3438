#include "exchange/send_bank.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace k1 {
namespace {

using testing::exchange_fixture;
using testing::k1_block;
using testing::k1_write_answer;
using bytes = std::vector<uint8_t>;

const std::string written = "    Write Successful...";
// Laid out for two rows of 28 characters: 5 spaces and 17 characters take 22, then the 11 spaces
// in the middle fill the first row with 6 and indent the second by 5.
const std::string time_out = "     Time out Error...           K1 not Responding";
const std::string looped = "  MIDI Out is looped to In!";

// Bank files as the receive flow writes them.
bytes single_file(uint8_t memory = 0, uint8_t bank = 0) {
  auto f = k1_block(memory, bank, 3);
  // A bank file is the block plus one byte after its F7. That byte is sent too, as the comparisons
  // with the whole file show.
  f.push_back(0x00);
  return f;
}

bytes all_data_file(uint8_t memory = 0) {
  bytes f;
  // The order fixes the offsets used further down: blocks of 2825, 2825 and 2441 bytes start at 0,
  // 2825 and 5650, and the one trailing byte brings the file to 8092.
  for (uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) {
    const auto block = k1_block(memory, bank, bank);
    f.insert(f.end(), block.begin(), block.end());
  }
  f.push_back(' ');
  return f;
}

send_request bank_request(const bytes& file, std::optional<send_target> target = std::nullopt) {
  const std::optional<bank_image> bank = read_bank_image(file);
  // EXPECT and not ASSERT, because ASSERT returns without a value and can't stand in a function
  // that returns one. If the file can't be read, the test is marked failed and goes on with an
  // empty request.
  EXPECT_TRUE(bank.has_value());
  return bank ? bank_send_request(*bank, target) : send_request{};
}

struct send_fixture : exchange_fixture {
  send_result send(const send_request& request) {
    // Kept for message() and the checks. A second send in the same test overwrites it, while
    // link.sent goes on growing.
    result = send_bank(p.mpu, p.m, request);
    return result;
  }
  std::string message() const { return send_report(result).text; }
  // Gaps between the start of one sent byte and the next of more than a
  // millisecond, as (index of the byte before the gap, seconds).
  std::vector<std::pair<size_t, double>> gaps() const {
    std::vector<std::pair<size_t, double>> out;
    for (size_t i = 1; i < link.sent.size(); ++i) {
      const double gap = link.sent[i].when - link.sent[i - 1].when;
      // Bytes in a row start 0.32 ms apart at MIDI's 31250 baud, so a millisecond tells a pause
      // from normal spacing.
      if (gap > 0.001) out.emplace_back(i - 1, gap);
    }
    return out;
  }
  send_result result;
};

struct replacement_case {
  const char* name;
  bool all_data;
  uint8_t file_memory;
  uint8_t file_bank;
  std::optional<send_target> target;
  // Offsets that go out changed, and what they carry.
  std::vector<std::pair<size_t, uint8_t>> changed;
};

class replacements : public send_fixture, public ::testing::WithParamInterface<replacement_case> {};

TEST_P(replacements, change_only_the_target_bytes_of_the_headers) {
  const replacement_case c = GetParam();
  auto contents = c.all_data ? all_data_file(c.file_memory) : single_file(c.file_memory, c.file_bank);
  send(bank_request(contents, c.target));

  // Starting from the file and altering only the listed offsets makes the comparison cover all
  // other bytes too, so a stray change anywhere fails.
  auto expected = contents;
  for (const auto& [offset, value] : c.changed) expected[offset] = value;
  EXPECT_EQ(link.sent_bytes(), expected);
  EXPECT_EQ(message(), written);
}

// Offset 6 of a block holds the memory and offset 7 the bank. In All Data the memory bytes lie at
// 6, 2825 + 6 = 2831 and 5650 + 6 = 5656. The target's bank isn't used there: with {0, 0x40} the
// blocks still go out as 00, 20 and 40.
INSTANTIATE_TEST_SUITE_P(
    all, replacements,
    ::testing::Values(
        replacement_case{"single_I_to_external_i", false, 0, 0x00, send_target{1, 0x20}, {{6, 0x01}, {7, 0x20}}},
        replacement_case{"multi_to_multi_external", false, 0, 0x40, send_target{1, 0x40}, {{6, 0x01}}},
        replacement_case{"single_e_to_internal_I", false, 1, 0x20, send_target{0, 0x00}, {{6, 0x00}, {7, 0x00}}},
        // Every message of an All Data bank goes to the chosen memory.
        replacement_case{"all_data_to_external", true, 0, 0, send_target{1, 0x00}, {{6, 1}, {2831, 1}, {5656, 1}}},
        replacement_case{"all_data_to_internal", true, 1, 0, send_target{0, 0x40}, {{6, 0}, {2831, 0}, {5656, 0}}},
        replacement_case{"as_stored_single", false, 0, 0x00, std::nullopt, {}},
        replacement_case{"as_stored_all_data", true, 0, 0, std::nullopt, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(send_fixture, real_time_bytes_in_a_bank_file_never_go_out) {
  bytes file = single_file();
  const bytes clean = file;
  file.insert(file.begin() + 2000, 0xF8);
  file.insert(file.begin() + 9, 0xFE);
  send(bank_request(file));
  EXPECT_EQ(link.sent_bytes(), clean);
  EXPECT_EQ(message(), written);
}

TEST_F(send_fixture, an_all_data_bank_pauses_twice_a_full_second_after_each_inner_block_has_left) {
  send(bank_request(all_data_file()));
  const auto g = gaps();
  // ASSERT, because g[0] and g[1] are read next. A gap is listed under the byte before it: 2824 is
  // the F7 that ends the first block and 5649 the F7 of the second.
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].first, 2824u);
  EXPECT_EQ(g[1].first, 5649u);
  // Gaps run from start to start, so the last byte's own time on the wire is added to the second
  // of silence. The 1e-9 takes up floating-point rounding.
  for (const auto& [at, gap] : g) EXPECT_GE(gap, midi_byte_seconds + 1.0 - 1e-9) << at;
  EXPECT_EQ(link.sent.size(), size_t(all_data_file_length));
  EXPECT_EQ(message(), written);
  EXPECT_EQ(result.answers, (std::vector<std::optional<uint8_t>>{0x40, 0x40, 0x40}));
}

TEST_F(send_fixture, the_pause_is_the_callers_to_choose) {
  send_request request = bank_request(all_data_file());
  request.pause_seconds = 2.5;
  send(request);
  const auto g = gaps();
  ASSERT_EQ(g.size(), 2u);
  // The upper bound shows that the chosen pause replaces the default second; added to it, the gap
  // would be 3.5 seconds.
  for (const auto& [at, gap] : g) {
    EXPECT_GE(gap, 2.5) << at;
    EXPECT_LT(gap, 2.6) << at;
  }
}

// Each block's answer is taken whenever it comes, up to ten seconds after
// the last block: late answers, Active Sensing through the pauses and a
// machine whose sleeps run long change nothing.
struct late_case {
  const char* name;
  double answer_delay;
  bool sensing;
  double oversleep;
};

class late_answers : public send_fixture, public ::testing::WithParamInterface<late_case> {};

TEST_P(late_answers, are_matched_to_their_blocks) {
  const late_case& c = GetParam();
  // At MIDI speed a Single block takes about 0.9 s, so three blocks and two pauses are over after
  // about 4.6 s. Answers nine seconds late all come after that, and only their order ties them to
  // their blocks. Answers 1.5 s late come while the next block is going out.
  reply_delay = c.answer_delay;
  tm.host.oversleep = c.oversleep;
  if (c.sensing) link.every(tm.clock.now(), tm.clock.now() + 60.0, 0.3, 0xFE);
  // n counts the blocks from 0, so the second one is refused. result.block below counts from 0 as
  // well and names the block that decided the message.
  answer_for = [](int n) { return k1_write_answer(n == 1 ? 0x42 : 0x40); };
  send(bank_request(all_data_file(), send_target{0, 0}));
  EXPECT_EQ(result.answers, (std::vector<std::optional<uint8_t>>{0x40, 0x42, 0x40}));
  EXPECT_EQ(message(), "    K1 is Write Protected");
  EXPECT_EQ(result.block, 1u);

  answer_for = [](int) { return k1_write_answer(0x40); };
  send(bank_request(all_data_file(), send_target{0, 0}));
  EXPECT_EQ(message(), written);
  // Nothing is claimed before every byte has gone and every answer is in.
  EXPECT_EQ(link.sent.size(), 2u * all_data_file_length);
  EXPECT_EQ(result.answers, (std::vector<std::optional<uint8_t>>{0x40, 0x40, 0x40}));
}

INSTANTIATE_TEST_SUITE_P(all, late_answers,
                         ::testing::Values(late_case{"at_once", 0.005, false, 0.0},
                                           late_case{"after_the_pause", 1.5, false, 0.0},
                                           late_case{"nine_seconds_late", 9.0, false, 0.0},
                                           late_case{"with_sensing", 0.005, true, 0.0},
                                           late_case{"with_sensing_and_long_sleeps", 0.005, true, 0.05},
                                           late_case{"late_with_sensing_and_long_sleeps", 1.2, true, 0.05}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(send_fixture, a_refused_first_block_is_reported_although_the_third_is_written) {
  answer_for = [](int n) { return k1_write_answer(n == 0 ? 0x41 : 0x40); };
  send(bank_request(all_data_file(1), send_target{1, 0}));
  // A refusal doesn't cut the send short: all three blocks go out, and the good answers that
  // follow don't overrule the first one.
  ASSERT_EQ(dumps_received.size(), 3u);
  EXPECT_EQ(message(), "    Data Send Error!");
  EXPECT_EQ(send_report(result).bottom_row, 17);
}

TEST_F(send_fixture, an_unanswered_inner_block_is_a_time_out_though_the_last_is_written) {
  // Empty bytes keep the K1 silent for that block. Both answers that do come say 40, so the
  // time-out rests on their number alone, two for three blocks.
  answer_for = [](int n) { return n == 1 ? bytes{} : k1_write_answer(0x40); };
  send(bank_request(all_data_file()));
  EXPECT_EQ(result.outcome, send_outcome::unanswered);
  // Answers carry no block number: the third block's, matched in order,
  // stands for the second, and the third has none.
  EXPECT_EQ(result.answers, (std::vector<std::optional<uint8_t>>{0x40, 0x40, std::nullopt}));
  EXPECT_EQ(message(), time_out);
  EXPECT_EQ(send_report(result).bottom_row, 18);
}

struct answer_case {
  uint8_t code;
  const char* text;
};

class write_answers : public send_fixture, public ::testing::WithParamInterface<answer_case> {};

TEST_P(write_answers, become_the_message) {
  answer_for = [](int) { return k1_write_answer(GetParam().code); };
  send(bank_request(single_file()));
  EXPECT_EQ(message(), GetParam().text);
  EXPECT_EQ(send_report(result).bottom_row, 17);
  EXPECT_EQ(p.mpu.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    all, write_answers,
    ::testing::Values(answer_case{0x40, "    Write Successful..."}, answer_case{0x41, "    Data Send Error!"},
                      answer_case{0x42, "    K1 is Write Protected"}, answer_case{0x43, "    No RAM Card Installed!"},
                      answer_case{0x44, "   Unknown Error Detected!"}, answer_case{0x00, "   Unknown Error Detected!"},
                      answer_case{0x7F, "   Unknown Error Detected!"}));

TEST_F(send_fixture, no_answer_within_ten_seconds_is_a_time_out) {
  answer_for = [](int) { return bytes{}; };
  send(bank_request(single_file()));
  const double last_byte = link.sent.back().when;
  EXPECT_EQ(message(), time_out);
  EXPECT_GE(tm.clock.now() - last_byte, 10.0);
  EXPECT_LT(tm.clock.now() - last_byte, 10.1);
}

// What lies on the wire before and inside the answer, and what only looks
// like one, must not change it.
struct noisy_answer_case {
  const char* name;
  bytes bytes_sent;
  double spacing;
  const char* message;
};

class noisy_answers : public send_fixture, public ::testing::WithParamInterface<noisy_answer_case> {};

TEST_P(noisy_answers, give_the_k1_code_of_the_whole_answer) {
  answer_for = [](int) { return bytes{}; };
  // This handler takes the place of the fixture's, so only the case's bytes arrive, starting 10 ms
  // after the block. With a spacing of 0.2 s the seven bytes of slow_link take 1.2 s from first to
  // last.
  link.on_message = [this](const bytes&, double sent_at) {
    link.arrive(sent_at + 0.01, GetParam().bytes_sent, GetParam().spacing);
  };
  send(bank_request(single_file()));
  EXPECT_EQ(message(), GetParam().message);
}

// The cases vary this layout: F0, 40, channel, code, 00, 03, F7. The false K1 answers put before
// it carry code 40, so taking one of them would show as a successful write.
const bytes protected_answer = {0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7};

bytes then_protected(bytes first) {
  first.insert(first.end(), protected_answer.begin(), protected_answer.end());
  return first;
}

INSTANTIATE_TEST_SUITE_P(
    all, noisy_answers,
    ::testing::Values(
        noisy_answer_case{"active_sensing_inside",
                          {0xFE, 0xF0, 0xFE, 0x40, 0xF8, 0x00, 0xFE, 0x42, 0x00, 0x03, 0xF7},
                          midi_byte_seconds,
                          "    K1 is Write Protected"},
        noisy_answer_case{"slow_link", protected_answer, 0.2, "    K1 is Write Protected"},
        noisy_answer_case{"other_message_first", then_protected({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}),
                          midi_byte_seconds, "    K1 is Write Protected"},
        noisy_answer_case{"cut_message_first", then_protected({0xF0, 0x43, 0x10}), midi_byte_seconds,
                          "    K1 is Write Protected"},
        noisy_answer_case{"another_channel_first", then_protected({0xF0, 0x40, 0x05, 0x40, 0x00, 0x03, 0xF7}),
                          midi_byte_seconds, "    K1 is Write Protected"},
        noisy_answer_case{"one_cut_short_first", then_protected({0xF0, 0x40, 0x00, 0x40, 0xF7}), midi_byte_seconds,
                          "    K1 is Write Protected"},
        noisy_answer_case{"one_too_long_first", then_protected({0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0x00, 0xF7}),
                          midi_byte_seconds, "    K1 is Write Protected"},
        noisy_answer_case{"one_broken_off_first", then_protected({0xF0, 0x40, 0x00, 0x40, 0x00, 0x90, 0x03, 0xF7}),
                          midi_byte_seconds, "    K1 is Write Protected"},
        noisy_answer_case{"only_an_answer_from_another_channel",
                          {0xF0, 0x40, 0x05, 0x40, 0x00, 0x03, 0xF7},
                          midi_byte_seconds,
                          time_out.c_str()},
        noisy_answer_case{"only_an_answer_of_another_machine",
                          {0xF0, 0x40, 0x00, 0x40, 0x00, 0x04, 0xF7},
                          midi_byte_seconds,
                          time_out.c_str()},
        noisy_answer_case{"only_an_answer_cut_short", {0xF0, 0x40, 0x00, 0x40}, midi_byte_seconds, time_out.c_str()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An answer that comes before our block has gone out is not its answer:
// it is left over from before.
TEST_F(send_fixture, an_answer_during_the_block_is_not_the_blocks) {
  answer_for = [](int) { return k1_write_answer(0x42); };
  // Due 0.1 s after the start, while the block, about 0.9 s long, is still going out. Its 40
  // differs from the real answer's 42, so the message shows which of the two was taken.
  link.arrive(tm.clock.now() + 0.1, k1_write_answer(0x40));
  send(bank_request(single_file()));
  EXPECT_EQ(message(), "    K1 is Write Protected");
}

// A MIDI thru loop brings our own blocks back. With the K1 answering too,
// its answers count; with nothing else, the loop is named.
TEST_F(send_fixture, our_own_blocks_read_back_are_named_when_no_answer_came) {
  // The block itself comes back first. Then answer is called by hand, because this handler
  // replaces the fixture's and no reply would come without it.
  link.on_message = [this](const bytes& message, double sent_at) {
    link.arrive(sent_at, message);
    answer(message, sent_at);
  };
  send(bank_request(all_data_file(), send_target{0, 0}));
  EXPECT_EQ(message(), written);

  answer_for = [](int) { return bytes{}; };
  dumps_received.clear();
  send(bank_request(all_data_file(), send_target{0, 0}));
  // The loop is named only when not one answer came. In the last part below a single answer is
  // enough to make it a time-out.
  EXPECT_EQ(result.outcome, send_outcome::looped);
  EXPECT_EQ(message(), looped);
  EXPECT_EQ(send_report(result).bottom_row, 17);

  // One answer came, for the first block: the rest is the K1's silence.
  answer_for = [](int n) { return n == 0 ? k1_write_answer(0x40) : bytes{}; };
  // The reply is chosen by n, so the dumps of the send before are cleared to let n == 0 mean the
  // first block of this one.
  dumps_received.clear();
  send(bank_request(all_data_file(), send_target{0, 0}));
  EXPECT_EQ(message(), time_out);
}

TEST_F(send_fixture, progress_counts_blocks_and_bytes) {
  std::vector<transfer_progress> seen;
  send_request request = bank_request(all_data_file());
  request.progress = [&](const transfer_progress& now) { seen.push_back(now); };
  send(request);
  ASSERT_EQ(seen.size(), size_t(all_data_file_length));
  EXPECT_EQ(seen.front().block, 1u);
  EXPECT_EQ(seen.front().blocks, 3u);
  // The callback runs once for each byte, so index 2825 is the first byte of the second block and
  // 5650 the first of the third. Blocks count from 1 here, unlike in result.block.
  EXPECT_EQ(seen[2825].block, 2u);
  EXPECT_EQ(seen[5650].block, 3u);
  EXPECT_EQ(seen.back().bytes_done, size_t(all_data_file_length));
  EXPECT_EQ(seen.back().bytes_total, size_t(all_data_file_length));
}

// A file sent as it stands: the command line's own choice of what to send.
struct sysex_file_case {
  const char* name;
  bytes file;
  size_t pauses;
};

class sysex_files : public send_fixture, public ::testing::WithParamInterface<sysex_file_case> {};

TEST_P(sysex_files, go_out_whole_with_at_most_two_pauses) {
  const sysex_file_case& c = GetParam();
  answer_for = [](int) { return bytes{}; };
  const std::optional<send_request> request = sysex_file_send_request(c.file);
  ASSERT_TRUE(request.has_value());
  send(*request);
  EXPECT_EQ(link.sent_bytes(), c.file);
  // The stretches between pauses each get a place in answers, filled or not: two pauses make three
  // places even though the K1 stays silent.
  EXPECT_EQ(gaps().size(), c.pauses);
  EXPECT_EQ(result.answers.size(), c.pauses + 1);
}

bytes f7_filled(size_t length) {
  bytes f(length, 0xF7);
  // The header goes over the first 8 bytes, so length must be at least 8. The rest stays F7, a
  // message end at each byte.
  const bytes header = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
  std::copy(header.begin(), header.end(), f.begin());
  return f;
}

INSTANTIATE_TEST_SUITE_P(all, sysex_files,
                         ::testing::Values(sysex_file_case{"a_lone_f0", {0xF0}, 0},
                                           sysex_file_case{"f7_filled_short", f7_filled(7000), 0},
                                           sysex_file_case{"f7_filled_all_data_length", f7_filled(8092), 2},
                                           sysex_file_case{"all_data_file", all_data_file(), 2},
                                           sysex_file_case{"all_data_file_cut_short",
                                                           [] {
                                                             bytes f = all_data_file();
                                                             f.resize(8050);
                                                             return f;
                                                           }(),
                                                           2}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(sysex_file_send_request, takes_only_system_exclusive_files_that_fit_the_area) {
  EXPECT_FALSE(sysex_file_send_request(bytes{}).has_value());
  EXPECT_FALSE(sysex_file_send_request(bytes{0x41, 0xF0}).has_value());
  // 8092 bytes, the length of an All Data file, is the most that is taken. Files full of F0 show
  // that the bytes after the first need not form a proper message.
  EXPECT_FALSE(sysex_file_send_request(bytes(8093, 0xF0)).has_value());
  EXPECT_TRUE(sysex_file_send_request(bytes(8092, 0xF0)).has_value());
}

TEST(send_messages, fit_their_boxes) {
  for (send_outcome o : {send_outcome::written, send_outcome::unanswered, send_outcome::looped}) {
    send_result r;
    r.outcome = o;
    const k1_message m = send_report(r);
    // Bottom row 17 means one line of 28 characters and 18 means two, 56 in all; the time-out text
    // needs 50.
    EXPECT_LE(m.text.size(), size_t(28 * (m.bottom_row - 16))) << m.text;
    // A one-line text has to leave the last column free. The loop message uses all 27 that remain.
    if (m.bottom_row == 17) {
      EXPECT_LE(m.text.size(), 27u) << m.text;
    }
  }
}

}  // namespace
}  // namespace k1
