#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "shell/bank_bytes.h"
#include "shell/shell_screens.h"
#include "shell/startup.h"

namespace k1::testing {
namespace {

const std::string written = "    Write Successful...";
const std::string data_error = "    Data Send Error!";
// One string for two rows of the message box, which is 28 characters wide: the blanks in the
// middle fill up the first row and indent the second.
const std::string time_out = "     Time out Error...           K1 not Responding";

// Port writes of a start-up with this command line up to the first wait
// for the user: equal counts mean equal traffic to the interface.
uint64_t port_writes_of_start(const std::string& command_line) {
  program_harness h;
  uint64_t writes = 0;
  // Read inside the check, at the first wait, so that port traffic after that point is not
  // counted.
  h.check([&] { writes = h.tm.bus.port_writes(); });
  h.start(command_line);
  return writes;
}

class command_line_send : public ::testing::Test {
 protected:
  // The names are in lower case on disk while most command lines use capitals, so finding them
  // also shows that case does not matter. bad.k1 differs from a.k1 just in the checksum of its
  // first record.
  void write_banks() {
    h.tm.dir.write("a.k1", bank_file(0x00, 0x00));
    h.tm.dir.write("good.k1", bank_file(0x00, 0x20));
    h.tm.dir.write("bad.k1", bank_file(0x00, 0x00, true));
    h.tm.dir.write("notsysex.k1", std::string("not a bank"));
    h.tm.dir.write("empty.k1", std::string());
    h.tm.dir.write("one.k1", std::vector<uint8_t>{0xF0});
    // An All Data file is 8092 bytes, so one more makes 8093, the shortest length that must be
    // refused as too long.
    std::vector<uint8_t> huge = all_data_file(0x00);
    huge.push_back(0x00);
    h.tm.dir.write("huge.k1", huge);
  }
  bool title_screen_drawn() const { return h.text(1, 1, 1) == "▄"; }

  program_harness h;
};

TEST_F(command_line_send, s_alone_shows_the_exit_dialog_before_the_title_screen) {
  h.check([&] {
    EXPECT_TRUE(exit_dialog_shown(h));
    EXPECT_FALSE(title_screen_drawn());
  });
  cancel_exit_dialog(h);
  h.check([&] {
    EXPECT_TRUE(title_screen_drawn());
    EXPECT_TRUE(main_menu_shown(h));
    EXPECT_EQ(h.p.st.message_text, "");
  });
  EXPECT_FALSE(h.start("S"));
}

TEST_F(command_line_send, exit_after_the_send_ends_the_program) {
  write_banks();
  // Queued for the exit dialog, which opens after the send with Exit as its choice.
  h.enter();
  EXPECT_EQ(h.start("S A.K1"), 0);
  EXPECT_EQ(h.p.st.message_text, written);
  EXPECT_FALSE(h.p.mpu.installed());
}

class ignored_command_line : public ::testing::TestWithParam<const char*> {};

TEST_P(ignored_command_line, sends_nothing_and_starts_normally) {
  program_harness h;
  h.tm.dir.write("a.k1", bank_file(0x00, 0x00));
  uint64_t writes = 0;
  h.check([&] {
    EXPECT_FALSE(exit_dialog_shown(h));
    EXPECT_TRUE(main_menu_shown(h));
    EXPECT_EQ(h.p.st.message_text, "");
    writes = h.tm.bus.port_writes();
  });
  EXPECT_FALSE(h.start(GetParam()));
  // a.k1 exists, so a send would have raised the count. Equal counts show that the interface saw
  // no more than at a start with no words at all.
  EXPECT_EQ(writes, port_writes_of_start(""));
}

// The first word must be exactly S once in capitals: a slash, a dash, a longer word or S in second
// place does not count.
INSTANTIATE_TEST_SUITE_P(first_words, ignored_command_line,
                         ::testing::Values("/S A.K1", "SEND A.K1", "A.K1 S", "-S A.K1", "sa.k1"));

class sent_command_line : public ::testing::TestWithParam<const char*> {};

TEST_P(sent_command_line, sends_the_file_whatever_the_case_and_spacing) {
  program_harness h;
  h.tm.dir.write("a.k1", bank_file(0x00, 0x00));
  h.check([&] {
    EXPECT_TRUE(exit_dialog_shown(h));
    EXPECT_EQ(h.p.st.message_text, written);
    // The text is a single line on row 16, so the bottom border is on row 17.
    EXPECT_EQ(h.p.st.message_box_bottom_row, 17);
    EXPECT_EQ(h.p.st.transfer_label, "Command Line Process");
    EXPECT_EQ(h.p.st.command_line_send_flag, false_flag);
    // Nothing was written at the text cursor for a file that was sent.
    EXPECT_EQ(h.text(1, 1, 40), std::string(40, ' '));
  });
  cancel_exit_dialog(h);
  h.check([&] {
    EXPECT_TRUE(main_menu_shown(h));
    // The answer outlives the exit dialog: after Cancel the main menu shows it in its message box.
    EXPECT_EQ(h.text(16, 5, 23), written);
  });
  EXPECT_FALSE(h.start(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(forms, sent_command_line,
                         ::testing::Values("S A.K1", "s a.k1", "  s\t\ta.K1   ", "S\tA.K1\t"));

// The four refusals take rows 1 to 4 in the order of the words, which leaves the cursor on row 5.
// A refused file does not stop the ones after it.
TEST_F(command_line_send, missing_and_unsendable_files_get_one_line_each_in_order) {
  write_banks();
  uint64_t writes = 0;
  h.check([&] {
    writes = h.tm.bus.port_writes();
    EXPECT_EQ(h.text(1, 1, 40), "MISSING.K1 Not Found                    ");
    EXPECT_EQ(h.text(2, 1, 43), "NOTSYSEX.K1 is Not a System Exclusive File!");
    EXPECT_EQ(h.text(3, 1, 40), "EMPTY.K1 is Not a System Exclusive File!");
    EXPECT_EQ(h.text(4, 1, 34), "HUGE.K1 is Too Long for a K1 Bank!");
    EXPECT_EQ(h.attr(2, 1), 0x07);
    EXPECT_EQ(h.p.m.screen.cursor_row(), 5);
    EXPECT_EQ(h.p.st.message_text, "");
    EXPECT_TRUE(exit_dialog_shown(h));
    EXPECT_FALSE(h.p.m.files().is_open(1));
  });
  EXPECT_FALSE(h.start("S MISSING.K1 NOTSYSEX.K1 EMPTY.K1 HUGE.K1"));
  // Not one byte went to the interface for them.
  EXPECT_EQ(writes, port_writes_of_start("S"));
}

TEST_F(command_line_send, words_after_the_ninth_are_not_sent) {
  h.check([&] {
    EXPECT_EQ(h.p.st.word_count, 9);
    const char* names = "BCDEFGHI";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h.text(1 + i, 1, 12), std::string(1, names[i]) + " Not Found ");
    EXPECT_EQ(h.text(9, 1, 12), std::string(12, ' '));
  });
  EXPECT_FALSE(h.start("S B C D E F G H I J"));
}

TEST_F(command_line_send, one_byte_file_holding_f0_is_sent) {
  write_banks();
  const double started = h.tm.clock.now();
  h.check([&] {
    EXPECT_EQ(h.text(1, 1, 20), std::string(20, ' '));
    // The K1 gets a lone F0 and never answers.
    EXPECT_EQ(h.p.st.message_text, time_out);
    // Measured on the harness clock from before the start: the time-out has to run its full length
    // before the message appears.
    EXPECT_GE(h.tm.clock.now() - started, 10.0);
  });
  EXPECT_FALSE(h.start("S ONE.K1"));
}

struct two_files {
  const char* command_line;
  // Points to one of the message strings at the top of the file and is read when the test runs.
  const std::string* answer;
};

class two_files_sent : public ::testing::TestWithParam<two_files> {};

TEST_P(two_files_sent, message_keeps_the_second_answer) {
  program_harness h;
  h.tm.dir.write("good.k1", bank_file(0x00, 0x20));
  h.tm.dir.write("bad.k1", bank_file(0x00, 0x00, true));
  h.check([&] {
    EXPECT_EQ(h.p.st.message_text, *GetParam().answer);
    EXPECT_TRUE(exit_dialog_shown(h));
  });
  EXPECT_FALSE(h.start(GetParam().command_line));
}

// Both orders are needed: with one alone, a rule that an error wins, or that a success wins, would
// pass as well.
INSTANTIATE_TEST_SUITE_P(orders, two_files_sent,
                         ::testing::Values(two_files{"S BAD.K1 GOOD.K1", &written},
                                           two_files{"S GOOD.K1 BAD.K1", &data_error}));

TEST_F(command_line_send, all_data_file_is_sent_with_an_answer_for_every_block) {
  // Only the third block is refused: an All Data send hears each block's
  // answer, where a plain send would stop at the first one.
  h.tm.dir.write("all.k1", all_data_file(0x00, 3));
  h.check([&] {
    // Blocks 1 and 2 are accepted, so this error can have come from the third answer alone.
    EXPECT_EQ(h.p.st.message_text, data_error);
    EXPECT_EQ(h.p.st.all_data_flag, false_flag);
  });
  EXPECT_FALSE(h.start("S ALL.K1"));
}

TEST_F(command_line_send, a_file_gone_after_its_existence_test_is_not_found) {
  write_banks();
  int opens = 0;
  h.tm.files.set_fault_hook([&](const std::string& operation, const std::filesystem::path& path) {
    // The count comes last in the condition, so it goes up just for opens of a.k1. The first open,
    // the existence test, passes; the second, for the send, gets ENOENT.
    if (operation == "open" && path.filename() == "a.k1" && ++opens == 2) return ENOENT;
    return 0;
  });
  h.check([&] {
    EXPECT_EQ(h.text(1, 1, 14), "A.K1 Not Found");
    EXPECT_EQ(h.p.st.message_text, written);  // from GOOD.K1
    EXPECT_TRUE(exit_dialog_shown(h));
  });
  EXPECT_FALSE(h.start("S A.K1 GOOD.K1"));
  // Exactly two opens: the failed one is not tried again.
  EXPECT_EQ(opens, 2);
}

TEST_F(command_line_send, a_reported_failure_ends_it_at_the_main_menu) {
  write_banks();
  h.tm.files.set_fault_hook(
      [](const std::string&, const std::filesystem::path& path) { return path.filename() == "a.k1" ? EIO : 0; });
  h.check([&] {
    EXPECT_FALSE(exit_dialog_shown(h));
    EXPECT_FALSE(title_screen_drawn());
    EXPECT_TRUE(main_menu_shown(h));
    EXPECT_EQ(h.p.st.command_line_send_flag, false_flag);
    // GOOD.K1 was never sent: its answer would have replaced this.
    EXPECT_EQ(h.p.st.message_text, "Device I/O Error");
    EXPECT_EQ(h.text(16, 5, 16), "Device I/O Error");
  });
  // The main menu's traps are live again.
  h.press(f10()).check([&] { EXPECT_TRUE(exit_dialog_shown(h)); });
  EXPECT_FALSE(h.start("S A.K1 GOOD.K1"));
}

// Words come from the system's command line, in the bytes file names have
// on disk: they open as they are, whatever the screen makes of them, and
// the lines about them show them in CP437.
TEST_F(command_line_send, names_outside_ascii_open_by_their_own_bytes) {
  h.tm.dir.write("café.k1", bank_file(0x00, 0x00));
  // The byte FF does not occur in UTF-8, so this name can be opened only if its bytes are passed
  // on unchanged.
  h.tm.dir.write("x\xff.k1", bank_file(0x00, 0x20));
  h.check([&] {
    EXPECT_EQ(h.text(1, 1, 17), "ñAME.K1 Not Found");
    EXPECT_EQ(h.p.st.message_text, written);
    EXPECT_TRUE(exit_dialog_shown(h));
  });
  EXPECT_FALSE(h.start("S café.k1 ñame.k1 x\xff.k1"));
  // After the presence request at start-up, the two banks, in order.
  const auto& got = h.k1()->received_messages();
  ASSERT_EQ(got.size(), 3u);
  // Compared with block_dump and not bank_file, because the file's trailing byte is not sent.
  EXPECT_EQ(got[1], block_dump(0x00, 0x00));
  EXPECT_EQ(got[2], block_dump(0x00, 0x20));
}

// The words are split and put in capitals with or without a card; without one the send is skipped
// and the start goes on to the main menu with its message.
TEST(command_line_send_without_interface, splits_the_words_but_sends_nothing) {
  program_harness h({.card = false});
  h.tm.dir.write("a.k1", bank_file(0x00, 0x00));
  h.check([&] {
    EXPECT_EQ(h.p.st.word_count, 2);
    EXPECT_EQ(h.p.st.command_line_words[1], "S");
    EXPECT_EQ(h.p.st.command_line_words[2], "A.K1");
    EXPECT_FALSE(exit_dialog_shown(h));
    EXPECT_TRUE(main_menu_shown(h));
    EXPECT_EQ(h.p.st.message_text, "      MPU co-processor            NOT FOUND");
  });
  EXPECT_FALSE(h.start("s a.k1"));
}

TEST(command_line_words_given_one_by_one, keep_a_name_with_blanks_whole) {
  program_harness h;
  h.tm.dir.write("my bank.k1", bank_file(0x00, 0x00));
  h.check([&] {
    EXPECT_EQ(h.p.st.word_count, 2);
    EXPECT_EQ(h.p.st.command_line_words[2], "MY BANK.K1");
    EXPECT_EQ(h.p.st.message_text, written);
    EXPECT_TRUE(exit_dialog_shown(h));
  });
  // The words arrive separately here, so the blank in the name does not split it. The empty word
  // is dropped, which makes the count 2 and puts the name in entry 2.
  EXPECT_FALSE(h.run([](program& p) { run_program(p, {"s", "", "my bank.k1"}); }));
}

TEST(command_line_words_given_one_by_one, keep_at_most_nine) {
  program_harness h;
  h.check([&] {
    EXPECT_EQ(h.p.st.word_count, 9);
    EXPECT_EQ(h.p.st.command_line_words[9], "I");
    EXPECT_EQ(h.p.st.command_line_words[10], "");
    EXPECT_EQ(h.text(9, 1, 12), std::string(12, ' '));
  });
  // Ten words, of which j is the tenth: entry 10 stays empty and row 9 gets no line.
  EXPECT_FALSE(h.run([](program& p) { run_program(p, {"S", "b", "c", "d", "e", "f", "g", "h", "i", "j"}); }));
}

}  // namespace
}  // namespace k1::testing
