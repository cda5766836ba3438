// What the user sees when the K1 or the cable to it misbehaves during a
// receive or a send, run from the main menu: the message, the main menu
// after it, and no bank file lost or half written.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "reliability/reliability_rig.h"
#include "screens/send_screens.h"

namespace k1::testing {
namespace {

const std::string k1_silent = "    K1 not Responding... ";
const std::string k1_silent_no_card = "    K1 not Responding...        No RAM Card Installed.";
const std::string time_out = "     Time out Error...           K1 not Responding";
const std::string not_a_k1_dump = "  Not a K1 dump! Not saved";
const std::string data_lost = "  MIDI data lost! Not saved";
const std::string too_long = "   Dump too long! Not saved";

// Receive menu items.
constexpr int all_data_internal = 1;
constexpr int single_internal = 2;
constexpr int all_data_external = 4;
constexpr int single_external = 5;
constexpr int multi_internal = 7;

const std::vector<uint8_t> old_bank = single_file(0x00, 0x00, 'O');

k1_options options_from(const char* text) {
  const auto options = parse_k1_options(text);
  EXPECT_TRUE(options.has_value()) << text;
  return options.value_or(k1_options{});
}

struct receive_fault {
  const char* name;
  const char* k1;  // emulated K1 options
  std::function<void(faulty_link&)> cable;
  int item;
  std::string message;
  int16_t bottom_row;
};

void sound_cable(faulty_link&) {}

void PrintTo(const receive_fault& c, std::ostream* os) { *os << c.name; }

class failed_receive : public ::testing::TestWithParam<receive_fault> {};

// The user receives into an existing bank and says yes to overwriting it;
// whatever goes wrong, the old bank is still there as it was.
TEST_P(failed_receive, is_reported_at_the_main_menu_and_keeps_the_old_bank) {
  const receive_fault& c = GetParam();
  reliability_rig r(options_from(c.k1));
  c.cable(r.cable);
  r.h.tm.dir.write("BANK.K1", old_bank);
  r.receive(c.item, "bank", true).check([&] { expect_reported_at_main_menu(r, c.message, c.bottom_row); });
  r.run();
  EXPECT_GT(r.cable.bytes_sent(), 0) << "the K1 was never asked";
  EXPECT_EQ(r.file("BANK.K1"), old_bank);
  EXPECT_EQ(r.names_on_disk(), std::vector<std::string>{"BANK.K1"});
}

INSTANTIATE_TEST_SUITE_P(
    faults, failed_receive,
    ::testing::Values(
        receive_fault{"silent_k1", "silent", sound_cable, single_internal, k1_silent, 17},
        receive_fault{"silent_k1_asked_for_the_card", "silent", sound_cable, single_external, k1_silent_no_card, 18},
        receive_fault{"no_ram_card", "nocard", sound_cable, all_data_external, k1_silent_no_card, 18},
        receive_fault{"dump_stops", "stall=1500", sound_cable, single_internal, k1_silent, 17},
        receive_fault{"dump_stops_with_sensing_going_on", "stall=1500,sensing", sound_cable, single_internal, k1_silent,
                      17},
        receive_fault{"multi_dump_stops_before_its_end", "stall=2440", sound_cable, multi_internal, k1_silent, 17},
        receive_fault{"dump_longer_than_its_area", "", [](faulty_link& l) { l.rewrite = rewrites::longer_by(600); },
                      single_internal, too_long, 17},
        receive_fault{"all_data_dump_longer_than_its_area", "",
                      [](faulty_link& l) { l.rewrite = rewrites::longer_by(5400); }, all_data_internal, too_long, 17},
        receive_fault{"noise_instead_of_a_dump", "", [](faulty_link& l) { l.rewrite = rewrites::noise_instead(); },
                      single_internal, k1_silent, 17},
        receive_fault{"another_makers_message", "", [](faulty_link& l) { l.rewrite = rewrites::maker_becomes(0x43); },
                      single_internal, not_a_k1_dump, 17},
        receive_fault{"note_on_inside_the_dump", "",
                      [](faulty_link& l) { l.rewrite = rewrites::replace_byte(1000, 0x90); }, single_internal,
                      data_lost, 17},
        receive_fault{"new_message_inside_the_dump", "",
                      [](faulty_link& l) { l.rewrite = rewrites::replace_byte(1000, 0xF0); }, single_internal,
                      data_lost, 17},
        receive_fault{"dump_of_another_bank", "wrongbank", sound_cable, single_internal, not_a_k1_dump, 17},
        receive_fault{"dump_of_another_bank_in_all_data", "wrongbank", sound_cable, all_data_external, not_a_k1_dump,
                      17},
        receive_fault{"thru_loop_without_a_k1", "echo,silent", sound_cable, single_internal,
                      "  MIDI Out is looped to In!", 17},
        receive_fault{"cable_parts_during_the_request", "", [](faulty_link& l) { l.part_after_sent = 4; },
                      single_internal, k1_silent, 17},
        receive_fault{"cable_parts_during_the_dump", "", [](faulty_link& l) { l.part_after_received = 1200; },
                      single_internal, k1_silent, 17},
        receive_fault{"cable_parts_in_the_second_all_data_block", "",
                      [](faulty_link& l) { l.part_after_received = single_block_bytes + 500; }, all_data_internal,
                      k1_silent, 17}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A message that is not the dump asked for is passed over, and the dump
// that follows it is saved.
TEST(passed_over, another_makers_message_before_the_dump_and_the_bank_is_saved) {
  reliability_rig r;
  r.cable.rewrite = rewrites::foreign_message_first();
  r.h.tm.dir.write("BANK.K1", old_bank);
  r.receive(single_internal, "bank", true).check([&] {
    EXPECT_EQ(r.h.p.st.message_text, "");
    EXPECT_TRUE(r.main_menu_shown());
  });
  r.run();
  const auto saved = r.file("BANK.K1");
  ASSERT_EQ(saved.size(), size_t(single_file_length));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end() - 2), r.k1.bank(0x00, 0x00));
}

// A record whose checksum is wrong is asked for once more: a K1 that sent
// it damaged once gives the bank whole the second time.
TEST(damaged_record, once_is_asked_for_again_and_the_bank_saved) {
  reliability_rig r(options_from("badrecord=12"));
  r.h.tm.dir.write("BANK.K1", old_bank);
  r.receive(single_internal, "bank", true).check([&] {
    EXPECT_EQ(r.h.p.st.message_text, "");
    EXPECT_TRUE(r.main_menu_shown());
  });
  r.run();
  EXPECT_EQ(r.k1.received_messages().size(), 2u);
  const auto saved = r.file("BANK.K1");
  ASSERT_EQ(saved.size(), size_t(single_file_length));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end() - 2), r.k1.bank(0x00, 0x00));
}

// One that is wrong in the K1's memory comes wrong every time.
TEST(damaged_record, in_the_k1s_memory_is_named_and_nothing_saved) {
  reliability_rig r;
  std::vector<uint8_t> record = r.k1.record(0x01, 64 + 30);
  record.back() = uint8_t((record.back() + 1) & 0x7F);
  r.k1.set_record(0x01, 64 + 30, record);
  r.h.tm.dir.write("BANK.K1", old_bank);
  r.receive(all_data_external, "bank", true).check([&] {
    expect_reported_at_main_menu(r, " Bad data: M:D-7! Not saved", 17);
  });
  r.run();
  EXPECT_EQ(r.file("BANK.K1"), old_bank);
  EXPECT_EQ(r.k1.received_messages().size(), 4u);
}

// An All Data bank sent back, with what a real K1 and link bring: Active
// Sensing through the rests, answers that come after them, a thru loop.
struct all_data_send_case {
  const char* name;
  const char* k1;
  std::string message;
};

void PrintTo(const all_data_send_case& c, std::ostream* os) { *os << c.name; }

class all_data_send : public ::testing::TestWithParam<all_data_send_case> {};

TEST_P(all_data_send, shows_the_k1s_answer_for_two_seconds) {
  const all_data_send_case& c = GetParam();
  reliability_rig r(options_from(c.k1));
  const std::vector<uint8_t> bank = all_data_file(0x01);
  r.h.tm.dir.write("ALL.K1", bank);
  screen_watch message(r.h, 16, 5, 28);
  r.choose_main_menu_item(2);
  r.h.enter();                                  // ALL.K1
  r.h.press(special_key(scan::right)).enter();  // "    Internal"
  r.check([&] { EXPECT_TRUE(r.main_menu_shown()); });
  r.run();
  EXPECT_NEAR(message.shown_for(reliability_rig::as_boxed(c.message, 17)), 2.0, 0.05) << c.message;
  EXPECT_EQ(r.file("ALL.K1"), bank);
}

INSTANTIATE_TEST_SUITE_P(
    answers, all_data_send,
    ::testing::Values(all_data_send_case{"quiet", "", "    Write Successful..."},
                      all_data_send_case{"sensing", "sensing", "    Write Successful..."},
                      all_data_send_case{"sensing_protect", "sensing,protect", "    K1 is Write Protected"},
                      all_data_send_case{"late", "late=1500", "    Write Successful..."},
                      all_data_send_case{"late_with_sensing", "late=1500,sensing", "    Write Successful..."},
                      all_data_send_case{"late_protect", "late=2500,protect", "    K1 is Write Protected"},
                      all_data_send_case{"thru_loop", "echo", "    Write Successful..."},
                      all_data_send_case{"thru_loop_without_a_k1", "echo,silent", "  MIDI Out is looped to In!"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Active Sensing and clock bytes ride inside the dumps both ways; the bank
// saved and the bank written back are the K1's own, and the user sees
// no message on the way in and the K1's success on the way out.
TEST(real_time_bytes, inside_dumps_change_nothing_a_bank_goes_out_and_back_whole) {
  reliability_rig r(options_from("sensing"));
  const std::vector<uint8_t> banks[3] = {r.k1.bank(0, 0x00), r.k1.bank(0, 0x20), r.k1.bank(0, 0x40)};
  r.receive(all_data_internal, "all").check([&] {
    EXPECT_EQ(r.h.p.st.message_text, "");
    EXPECT_FALSE(r.h.p.kit.is_open(2));
    EXPECT_TRUE(r.main_menu_shown());
  });
  r.run();
  const auto saved = r.file("all.K1");
  ASSERT_EQ(saved.size(), size_t(all_data_file_length));
  const size_t offsets[3] = {0, size_t(second_block_offset), size_t(third_block_offset)};
  for (size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + long(offsets[b] + 8),
                                   saved.begin() + long(offsets[b] + 8 + banks[b].size())),
              banks[b])
        << "block " << b;
  }

  // Internal memory gets other sounds; sending the file puts the saved
  // ones back.
  for (uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) r.k1.set_bank(0, bank, r.k1.bank(1, bank));
  screen_watch message(r.h, 16, 5, 28);
  r.choose_main_menu_item(2);
  r.h.enter();                                  // all.K1
  r.h.press(special_key(scan::right)).enter();  // "    Internal"
  r.check([&] { EXPECT_TRUE(r.main_menu_shown()); });
  r.run();
  EXPECT_NEAR(message.shown_for(reliability_rig::as_boxed("    Write Successful...", 17)), 2.0, 0.05);
  for (size_t b = 0; b < 3; ++b) EXPECT_EQ(r.k1.bank(0, uint8_t(0x20 * b)), banks[b]) << "bank " << b;
  EXPECT_EQ(r.file("all.K1"), saved);
}

struct send_fault {
  const char* name;
  const char* k1;
  std::function<void(faulty_link&)> cable;
  int rights;  // from the Single target menu's preset 'I' Bank
  uint8_t memory;
  std::string message;
  int16_t bottom_row;
  bool k1_wrote;  // the whole bank reached the K1 before the fault
};

void PrintTo(const send_fault& c, std::ostream* os) { *os << c.name; }

class failed_send : public ::testing::TestWithParam<send_fault> {};

// The answer shows for two seconds in the Send flow, then the main menu;
// the bank file is only read, and the K1 keeps what it had unless the
// whole bank reached it.
TEST_P(failed_send, shows_the_answer_for_two_seconds_and_leaves_the_file_as_it_was) {
  const send_fault& c = GetParam();
  reliability_rig r(options_from(c.k1));
  c.cable(r.cable);
  const std::vector<uint8_t> bank = single_file(0x00, 0x00);
  r.h.tm.dir.write("BANK.K1", bank);
  const std::vector<uint8_t> before = r.k1.bank(c.memory, 0x00);
  const std::string boxed = reliability_rig::as_boxed(c.message, c.bottom_row);
  screen_watch first_line(r.h, 16, 5, 28);
  screen_watch second_line(r.h, 17, 5, 28);

  r.choose_main_menu_item(2);
  r.h.enter();
  for (int i = 0; i < c.rights; ++i) r.h.press(special_key(scan::right));
  r.h.enter();
  r.check([&] {
    EXPECT_TRUE(r.main_menu_shown());
    EXPECT_FALSE(r.h.p.kit.is_open(2));
  });
  r.run();

  EXPECT_NEAR(first_line.shown_for(boxed.substr(0, 28)), 2.0, 0.05) << c.message;
  if (c.bottom_row == 18) {
    EXPECT_NEAR(second_line.shown_for(boxed.substr(28, 28)), 2.0, 0.05) << c.message;
  }
  EXPECT_EQ(r.file("BANK.K1"), bank);
  EXPECT_EQ(r.names_on_disk(), std::vector<std::string>{"BANK.K1"});
  if (c.k1_wrote) {
    EXPECT_EQ(r.k1.bank(c.memory, 0x00), std::vector<uint8_t>(bank.begin() + 8, bank.end() - 2));
  } else {
    EXPECT_EQ(r.k1.bank(c.memory, 0x00), before);
  }
  EXPECT_FALSE(r.h.p.m.files().is_open(1));
}

INSTANTIATE_TEST_SUITE_P(
    faults, failed_send,
    ::testing::Values(
        send_fault{"silent_k1", "silent", sound_cable, 0, 0, time_out, 18, true},
        send_fault{"write_protected", "protect", sound_cable, 0, 0, "    K1 is Write Protected", 17, false},
        send_fault{"no_ram_card", "nocard", sound_cable, 2, 1, "    No RAM Card Installed!", 17, false},
        send_fault{"thru_loop_without_a_k1", "echo,silent", sound_cable, 0, 0, "  MIDI Out is looped to In!", 17, true},
        send_fault{"cable_parts_during_the_send", "", [](faulty_link& l) { l.part_after_sent = 1000; }, 0, 0, time_out,
                   18, false},
        // The K1 takes the whole bank; its answer is what the cable loses.
        send_fault{"cable_parts_before_the_answer", "",
                   [](faulty_link& l) {
                     l.part_after_received = 0;
                     l.part_after_sent = single_block_bytes;
                   },
                   0, 0, time_out, 18, true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace k1::testing
