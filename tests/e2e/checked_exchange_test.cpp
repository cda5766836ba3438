// What the program takes from the wire and what it puts on it, against an
// emulated K1 that behaves as real gear and links can: Active Sensing,
// late answers, a dump of another bank, a damaged record, a thru loop, and
// bank files that are more or less than one bank. Here sleeps overshoot as
// they do for users.
#include <filesystem>
#include <ostream>
#include <string>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

struct all_data_send_case {
  const char* title;
  const char* k1_options;
  const char* answer;
};

void PrintTo(const all_data_send_case& c, std::ostream* out) { *out << c.title; }

class all_data_sent_back : public e2e_test, public ::testing::WithParamInterface<all_data_send_case> {};

// The bank goes out and back: the K1's answer to every block is heard,
// whatever real-time bytes and delays come with it.
TEST_P(all_data_sent_back, reports_the_k1s_answer_to_every_block) {
  const all_data_send_case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(c.k1_options));
  ASSERT_TRUE(receive(all_data_internal, "ALL"));
  ASSERT_EQ(file("ALL.K1").size(), 8092u);

  ASSERT_TRUE(choose_in_send_list("ALL.K1"));
  ASSERT_TRUE(shows("View"));
  press({"Right", "Enter"});  // "Internal"
  ASSERT_TRUE(shows("Sending Data as All-Data Internal..."));
  EXPECT_TRUE(shows(c.answer));
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

INSTANTIATE_TEST_SUITE_P(
    answers, all_data_sent_back,
    ::testing::Values(all_data_send_case{"sensing", "sensing", "Write Successful..."},
                      all_data_send_case{"sensing_protect", "sensing,protect", "K1 is Write Protected"},
                      all_data_send_case{"late", "late=1500", "Write Successful..."},
                      all_data_send_case{"late_with_sensing", "late=1200,sensing", "Write Successful..."}),
    [](const ::testing::TestParamInfo<all_data_send_case>& c) { return std::string(c.param.title); });

using checked_exchange = e2e_test;

TEST_F(checked_exchange, a_dump_of_another_bank_is_not_saved) {
  ASSERT_NO_FATAL_FAILURE(start("wrongbank"));
  ASSERT_TRUE(receive(single_I_internal, "WRONG"));
  EXPECT_TRUE(shows("Not a K1 dump! Not saved"));
  EXPECT_FALSE(std::filesystem::exists(directory() / "WRONG.K1"));
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

TEST_F(checked_exchange, a_block_with_a_damaged_record_is_asked_for_again_and_saved_whole) {
  ASSERT_NO_FATAL_FAILURE(start("badrecord=12"));
  ASSERT_TRUE(receive(single_i_internal, "MENDED"));
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));

  const bytes saved = file("MENDED.K1");
  ASSERT_EQ(saved.size(), 2826u);
  const bytes block = k1().fetch_block(0x00, 0x20);
  ASSERT_EQ(block.size(), 2825u);
  EXPECT_EQ(records_of(saved), bytes(block.begin() + 8, block.end()));
}

TEST_F(checked_exchange, a_thru_loop_is_named_at_start_and_on_a_receive) {
  ASSERT_NO_FATAL_FAILURE(start("echo,silent"));
  ASSERT_TRUE(shows("MIDI Out is looped to In!"));
  ASSERT_TRUE(receive(single_I_internal, "LOOP"));
  EXPECT_TRUE(shows("MIDI Out is looped to In!"));
  EXPECT_FALSE(std::filesystem::exists(directory() / "LOOP.K1"));
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

// Files that would send the K1 more or less than one bank: each is named
// no K1 file, and the K1's memory stays as it was.
TEST_F(checked_exchange, files_that_are_not_exactly_one_bank_never_reach_the_k1) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const bytes first = k1().fetch_block(0x01, 0x00);
  const bytes second = k1().fetch_block(0x01, 0x20);
  ASSERT_EQ(first.size(), 2825u);
  ASSERT_EQ(second.size(), 2825u);
  const bytes internal_before = k1().fetch_block(0x00, 0x00);
  const bytes second_before = k1().fetch_block(0x00, 0x20);

  // The card's banks, marked for internal memory: any of them sent would
  // overwrite it.
  bytes appended = first;
  appended[6] = 0x00;
  bytes next = second;
  next[6] = 0x00;
  appended.insert(appended.end(), next.begin(), next.end());
  appended.push_back(0x00);
  bytes truncated = first;
  truncated[6] = 0x00;
  truncated.resize(2000);
  bytes f7_filled = bytes(first.begin(), first.begin() + 8);
  f7_filled[6] = 0x00;
  f7_filled.resize(8092, 0xF7);
  write_file("APPEND.K1", appended);
  write_file("F7FILL.K1", f7_filled);
  write_file("SHORT.K1", truncated);

  ASSERT_NO_FATAL_FAILURE(start());
  const std::pair<const char*, int> files[] = {{"APPEND.K1", 1}, {"F7FILL.K1", 2}, {"SHORT.K1", 3}};
  for (const auto& [name, position] : files) {
    ASSERT_TRUE(choose_in_send_list(name, position));
    EXPECT_TRUE(shows(std::string(name) + " is Not a K1")) << name;
    EXPECT_TRUE(shows("System Exclusive File")) << name;
    ASSERT_TRUE(no_longer_shows("is Not a K1"));
    press({"Escape"});
    ASSERT_TRUE(at_main_menu());
  }
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));
  EXPECT_EQ(k1().fetch_block(0x00, 0x00), internal_before);
  EXPECT_EQ(k1().fetch_block(0x00, 0x20), second_before);
}

}  // namespace
}  // namespace k1::testing
