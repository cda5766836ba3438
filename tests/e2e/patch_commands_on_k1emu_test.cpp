// put, undo and audition as built, one emulated K1 on a pty for every
// command of a test, its memory read back directly between them.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "program_run.h"

namespace k1::testing {
namespace {

constexpr size_t single_size = 88;
constexpr size_t header = 8;
constexpr uint8_t internal = 0x00;
constexpr uint8_t first_singles = 0x00;
constexpr uint8_t second_singles = 0x20;
// Only a program that never plays comes near this; the test then fails.
constexpr auto play_limit = std::chrono::seconds(20);

bytes record_in(const bytes& block, size_t index) {
  if (block.size() < header + (index + 1) * single_size) return {};
  const auto start = block.begin() + std::ptrdiff_t(header + index * single_size);
  return bytes(start, start + std::ptrdiff_t(single_size));
}

// What an audition plays on `channel` (0-15) for program `number`.
bytes chord_on(uint8_t channel, uint8_t number) {
  return {uint8_t(0xC0 | channel),
          number,
          uint8_t(0x90 | channel),
          60,
          100,
          uint8_t(0x90 | channel),
          64,
          100,
          uint8_t(0x90 | channel),
          67,
          100};
}
bytes chord_off(uint8_t channel) {
  return {uint8_t(0x80 | channel), 60, 0, uint8_t(0x80 | channel), 64, 0, uint8_t(0x80 | channel), 67, 0};
}

class patch_commands_on_k1emu : public e2e_test {
 protected:
  std::string path(const std::string& name) const { return (directory() / name).string(); }
  std::vector<std::string> with_k1(std::vector<std::string> words) {
    words.insert(words.end(), {"--library=" + path("lib.sqlite"), "--midi", k1().device()});
    return words;
  }
  finished_run run(const std::vector<std::string>& words) {
    return run_to_end(built_program().string(), with_k1(words));
  }
  // A bank file of the K1's second Single bank, whose A-3 differs from
  // every record of the first.
  void write_bank() { write_file("bank.k1", bank_file_from_k1(internal, second_singles)); }
  bool channel_bytes_reach(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + play_limit;
    while (k1().channel_bytes().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
};

TEST_F(patch_commands_on_k1emu, undo_puts_back_what_put_wrote_over_and_a_second_undo_undoes_the_first) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  write_bank();
  const bytes file_record = record_in(file("bank.k1"), 2);
  const bytes before = k1().fetch_block(internal, first_singles);
  ASSERT_NE(record_in(before, 16), file_record);

  const finished_run put = run({"put", path("bank.k1"), "A-3", "--to", "I:C-1"});
  ASSERT_EQ(put.status, 0) << put.err;
  const bytes after_put = k1().fetch_block(internal, first_singles);
  ASSERT_EQ(after_put.size(), before.size());
  EXPECT_EQ(record_in(after_put, 16), file_record);
  bytes others = after_put;
  std::copy_n(before.begin() + header + 16 * single_size, single_size, others.begin() + header + 16 * single_size);
  EXPECT_EQ(others, before) << "put changed more than its slot";

  const finished_run undo = run({"undo"});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(k1().fetch_block(internal, first_singles), before);

  const finished_run redo = run({"undo"});
  ASSERT_EQ(redo.status, 0) << redo.err;
  EXPECT_EQ(k1().fetch_block(internal, first_singles), after_put);
}

TEST_F(patch_commands_on_k1emu, audition_plays_on_the_channel_asked_and_leaves_the_slot_as_it_was) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  write_bank();
  const bytes before = k1().fetch_block(internal, first_singles);
  const finished_run played =
      run({"audition", path("bank.k1"), "A-3", "--at", "I:B-2", "--channel", "5", "--hold", "100"});
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.err, "");
  EXPECT_EQ(k1().fetch_block(internal, first_singles), before);
  bytes expected = chord_on(4, 9);
  const bytes off = chord_off(4);
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(k1().channel_bytes(), expected);
  // Written back, its entry is undone: nothing is left to undo.
  const finished_run undo = run({"undo"});
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("nothing to undo"), std::string::npos) << undo.err;
}

TEST_F(patch_commands_on_k1emu, sigterm_during_an_audition_silences_it_and_still_writes_the_slot_back) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  write_bank();
  const bytes before = k1().fetch_block(internal, first_singles);
  running_program audition(built_program().string(),
                           with_k1({"audition", path("bank.k1"), "A-3", "--at", "I:B-2", "--hold", "10000"}));
  ASSERT_TRUE(audition.started());
  ASSERT_TRUE(channel_bytes_reach(chord_on(0, 9).size())) << "the chord never sounded";
  audition.send_signal(SIGTERM);
  const finished_run ended = audition.wait();
  EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
  EXPECT_EQ(ended.err.rfind("k1tonquill: I:B-2: audition stopped by a signal; ", 0), 0U) << ended.err;
  EXPECT_TRUE(ended.err.ends_with(" written back\n")) << ended.err;
  EXPECT_EQ(k1().fetch_block(internal, first_singles), before);
  bytes expected = chord_on(0, 9);
  const bytes off = chord_off(0);
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(k1().channel_bytes(), expected);
  EXPECT_EQ(run({"undo"}).status, 1) << "the entry of a slot written back is undone";
}

// Answers come late, so the second signal finds the write-back waiting
// for its answer: the command ends at once and names the undo.
TEST_F(patch_commands_on_k1emu, a_second_signal_ends_the_write_back_at_once_and_leaves_the_entry_to_undo) {
  ASSERT_NO_FATAL_FAILURE(start_k1("late=1500"));
  write_bank();
  running_program audition(built_program().string(),
                           with_k1({"audition", path("bank.k1"), "A-3", "--at", "I:B-2", "--hold", "10000"}));
  ASSERT_TRUE(audition.started());
  ASSERT_TRUE(channel_bytes_reach(chord_on(0, 9).size())) << "the chord never sounded";
  audition.send_signal(SIGTERM);
  ASSERT_TRUE(channel_bytes_reach(chord_on(0, 9).size() + chord_off(0).size())) << "no note offs";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  audition.send_signal(SIGINT);
  const finished_run ended = audition.wait();
  EXPECT_EQ(ended.status, 128 + SIGINT) << ended.err;
  EXPECT_EQ(ended.err, "k1tonquill: I:B-2: its own patch not written back: stopped; k1tonquill undo 1 restores it\n");
  const finished_run listed = run({"undo", "--list", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\"state\": \"kept\""), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace k1::testing
