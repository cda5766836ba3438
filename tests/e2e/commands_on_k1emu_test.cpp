// The command-line tool's receive and send, run as built against the
// emulated K1 in another process on a pty, the way a script runs them:
// no terminal (or, for the progress line, a terminal on standard error
// alone), real time passing, the K1's memory read back directly.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_on_a_terminal.h"
#include "e2e_fixture.h"
#include "platform/links/byte_device_link.h"
#include "program_run.h"
#include "support/factory_banks.h"

namespace k1::testing {
namespace {

class commands_on_k1emu : public e2e_test {
 protected:
  std::string path(const std::string& name) const { return (directory() / name).string(); }
  // The program run to its end on the K1's pty.
  finished_run run(std::vector<std::string> arguments) {
    arguments.push_back("--midi");
    arguments.push_back(k1().device());
    return run_to_end(built_program().string(), arguments);
  }
  std::vector<std::string> names_in_directory() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(commands_on_k1emu, a_bank_received_and_sent_back_elsewhere_lands_there_record_for_record) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const finished_run received = run({"receive", "single-I", path("pads.k1")});
  ASSERT_EQ(received.status, 0) << received.err;
  EXPECT_EQ(received.out, "");
  EXPECT_EQ(received.err, "");
  const bytes saved = file("pads.k1");
  EXPECT_EQ(saved, bank_file_from_k1(0x00, 0x00));

  const finished_run sent = run({"send", path("pads.k1"), "--to", "single-e"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "Write Successful...\n");
  EXPECT_EQ(sent.err, "");
  const bytes card_i = k1().fetch_block(0x01, 0x20);
  ASSERT_EQ(card_i.size(), 2825u);
  EXPECT_EQ(records_of(saved), bytes(card_i.begin() + 8, card_i.end()));
  // The file itself is as it was received.
  EXPECT_EQ(file("pads.k1"), saved);
}

TEST_F(commands_on_k1emu, all_data_goes_out_to_the_card_and_comes_back_the_same) {
  ASSERT_NO_FATAL_FAILURE(start_k1("sensing"));
  ASSERT_EQ(run({"receive", "all", path("all.k1")}).status, 0);
  const finished_run sent = run({"send", path("all.k1"), "--to", "all-external", "--pause", "1200"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "Write Successful...\n");
  ASSERT_EQ(run({"receive", "all-external", path("back.k1")}).status, 0);
  bytes there = file("all.k1");
  const bytes back = file("back.k1");
  ASSERT_EQ(back.size(), 8092u);
  ASSERT_EQ(there.size(), 8092u);
  // The same three banks; only the memory byte of each block's header
  // says the card now.
  for (const size_t block : {0, 2825, 5650}) {
    EXPECT_EQ(there[block + 6], 0x00);
    EXPECT_EQ(back[block + 6], 0x01);
    there[block + 6] = 0x01;
  }
  EXPECT_EQ(back, there);
}

// Started with standard input (and output) closed, as `<&-` leaves it:
// the port opened must not take descriptor 0 and be refused as the
// program's own terminal.
TEST_F(commands_on_k1emu, a_receive_started_with_its_standard_descriptors_closed_still_reaches_the_k1) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  for (const std::string closing : {"<&-", "<&- >&-"}) {
    SCOPED_TRACE(closing);
    const std::string file = path("closed" + std::to_string(closing.size()) + ".k1");
    const finished_run r = run_to_end("/bin/sh", {"-c", "exec \"$0\" receive single-I \"$1\" --midi \"$2\" " + closing,
                                                  built_program().string(), file, k1().device()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
  }
}

TEST_F(commands_on_k1emu, a_protected_k1_is_named_on_standard_error_with_status_1) {
  ASSERT_NO_FATAL_FAILURE(start_k1("protect"));
  ASSERT_EQ(run({"receive", "multi", path("multi.k1")}).status, 0);
  const finished_run sent = run({"send", path("multi.k1")});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.out, "");
  EXPECT_EQ(sent.err, "k1tonquill: " + path("multi.k1") + ": K1 is Write Protected\n");
}

TEST_F(commands_on_k1emu, a_silent_k1_fails_both_ways_after_its_limits_and_nothing_is_saved) {
  ASSERT_NO_FATAL_FAILURE(start_k1("silent"));
  const finished_run received = run({"receive", "all", path("all.k1")});
  EXPECT_EQ(received.status, 1);
  EXPECT_EQ(received.err, "k1tonquill: " + path("all.k1") + ": K1 not Responding...\n");
  EXPECT_EQ(names_in_directory(), std::vector<std::string>{});

  write_file("bank.k1", factory_bank_file(0x00, 0x00));
  // Without a journal the send itself meets the silence; with one, the
  // fetch of what it would replace does, and nothing is written.
  const finished_run sent = run({"send", path("bank.k1"), "--no-backup"});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.out, "");
  EXPECT_EQ(sent.err, "k1tonquill: " + path("bank.k1") + ": Time out Error... K1 not Responding\n");
  const finished_run journaled = run({"send", path("bank.k1")});
  EXPECT_EQ(journaled.status, 1);
  EXPECT_EQ(journaled.err, "k1tonquill: " + path("bank.k1") +
                               ": what single-I holds could not be fetched: K1 not Responding...; nothing written\n");
}

TEST_F(commands_on_k1emu, a_port_another_program_has_is_busy) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const byte_device_link holder(k1().device());
  const finished_run r = run({"receive", "all", path("all.k1")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: --midi " + k1().device() + ": port busy\n");
  EXPECT_EQ(names_in_directory(), std::vector<std::string>{});
  EXPECT_TRUE(holder.is_open());
}

// One K1 across separate runs: the undo finds the bank as the send left
// it, puts back what was there, and a second undo sends the bank again.
TEST_F(commands_on_k1emu, a_send_undone_puts_the_bank_back_exactly_and_a_second_undo_redoes_it) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const std::string library = "--library=" + path("journal.sqlite");
  const bytes own = k1().fetch_block(0x00, 0x20);
  write_file("pads.k1", bank_file_from_k1(0x00, 0x00));
  const bytes sent_records = records_of(file("pads.k1"));
  ASSERT_NE(records_of(own), sent_records);

  const finished_run sent = run({"send", path("pads.k1"), "--to", "single-i", library});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(records_of(k1().fetch_block(0x00, 0x20)), sent_records);

  const finished_run undone = run({"undo", library});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "single-i: put back: Write Successful...\n");
  EXPECT_EQ(k1().fetch_block(0x00, 0x20), own);

  const finished_run redone = run({"undo", library});
  ASSERT_EQ(redone.status, 0) << redone.err;
  EXPECT_EQ(records_of(k1().fetch_block(0x00, 0x20)), sent_records);
  const finished_run listed = run({"undo", "--list", library});
  const std::vector<std::string> lines = lines_of(listed.out);
  ASSERT_EQ(lines.size(), 3U) << listed.out;
  EXPECT_NE(lines[0].find("undo of 2"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("undone"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("undone"), std::string::npos) << lines[2];
}

// A write the K1 refused leaves no entry.
TEST_F(commands_on_k1emu, a_refused_send_leaves_no_entry) {
  ASSERT_NO_FATAL_FAILURE(start_k1("protect"));
  const std::string library = "--library=" + path("journal.sqlite");
  write_file("multi.k1", bank_file_from_k1(0x00, 0x40));
  const finished_run sent = run({"send", path("multi.k1"), library});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.err, "k1tonquill: " + path("multi.k1") + ": K1 is Write Protected\n");
  const finished_run listed = run({"undo", "--list", library});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "");
}

// No answer came, but the K1 may have written (and this one did): the
// entry is kept.
TEST_F(commands_on_k1emu, a_send_whose_answer_never_comes_keeps_its_entry) {
  ASSERT_NO_FATAL_FAILURE(start_k1("noanswer"));
  const std::string library = "--library=" + path("journal.sqlite");
  write_file("pads.k1", bank_file_from_k1(0x00, 0x00));
  const finished_run sent = run({"send", path("pads.k1"), "--to", "single-e", library});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.err, "k1tonquill: " + path("pads.k1") +
                          ": Time out Error... K1 not Responding (the K1 may have written some of it: k1tonquill "
                          "undo 1 puts back what was there)\n");
  const finished_run listed = run({"undo", "--list", "--json", library});
  EXPECT_NE(listed.out.find("\"place\": \"single-e\""), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\"state\": \"kept\""), std::string::npos) << listed.out;
  EXPECT_EQ(records_of(k1().fetch_block(0x01, 0x20)), records_of(file("pads.k1")));
}

// Separate runs on one file: undo restores it byte for byte, and a second
// undo makes the rename again.
TEST_F(commands_on_k1emu, a_rename_undone_restores_the_file_and_a_second_undo_redoes_it) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const std::string library = "--library=" + path("journal.sqlite");
  write_file("pads.k1", bank_file_from_k1(0x00, 0x00));
  const bytes before = file("pads.k1");
  const std::string program = built_program().string();
  ASSERT_EQ(run_to_end(program, {"rename", path("pads.k1"), "A-1", "Cold Pad", library}).status, 0);
  const bytes renamed = file("pads.k1");
  ASSERT_NE(renamed, before);
  const finished_run undone = run_to_end(program, {"undo", library});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, std::filesystem::canonical(path("pads.k1")).string() + ": put back\n");
  EXPECT_EQ(file("pads.k1"), before);
  ASSERT_EQ(run_to_end(program, {"undo", library}).status, 0);
  EXPECT_EQ(file("pads.k1"), renamed);
}

// The progress line goes to a terminal, drawn in place and wiped at the
// end; to a file or a pipe, nothing (run_to_end catches stderr in a file).
TEST_F(commands_on_k1emu, progress_shows_on_a_terminal_and_not_on_a_file) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  command_on_a_terminal shown({"receive", "all", path("all.k1"), "--midi", k1().device()});
  ASSERT_TRUE(shown.started());
  EXPECT_TRUE(shown.wait_for("receiving  block 2 of 3")) << shown.shown();
  EXPECT_EQ(shown.wait_exit(), 0);
  EXPECT_NE(shown.shown().find("receiving  block 3 of 3  8091 of 8091 bytes  [####################]"),
            std::string::npos)
      << shown.shown();
  // Redrawn in place, never a new line, and wiped at the end.
  EXPECT_EQ(shown.shown().find('\n'), std::string::npos);
  EXPECT_EQ(shown.shown().back(), '\r');

  const finished_run to_a_file = run({"send", path("all.k1")});
  EXPECT_EQ(to_a_file.status, 0);
  EXPECT_EQ(to_a_file.err, "");
  command_on_a_terminal quiet({"send", path("all.k1"), "--quiet", "--midi", k1().device()});
  EXPECT_EQ(quiet.wait_exit(), 0);
  EXPECT_EQ(quiet.shown(), "");
}

// SIGTERM in the middle of a receive: status 143, no file and no
// temporary file, and the MIDI line's settings as they were before.
TEST_F(commands_on_k1emu, sigterm_during_a_receive_leaves_no_file_and_puts_the_line_back) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  std::optional<termios> before = k1().device_mode();
  ASSERT_TRUE(before);
  // A setting nobody else would choose, to see it come back.
  before->c_cc[VMIN] = 5;
  before->c_cc[VTIME] = 3;
  before->c_cflag |= HUPCL;
  ASSERT_TRUE(k1().set_device_mode(*before));
  write_file("old.k1", bank_file_from_k1(0x00, 0x40));
  const bytes old = file("old.k1");

  command_on_a_terminal receiving({"receive", "all", path("old.k1"), "--force", "--midi", k1().device()});
  ASSERT_TRUE(receiving.wait_for("receiving  block 2 of 3")) << receiving.shown();
  receiving.send_signal(SIGTERM);
  EXPECT_EQ(receiving.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(names_in_directory(), std::vector<std::string>{"old.k1"});
  EXPECT_EQ(file("old.k1"), old);
  const std::optional<termios> after = k1().device_mode();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->c_cc[VMIN], 5);
  EXPECT_EQ(after->c_cc[VTIME], 3);
  EXPECT_EQ(after->c_cflag, before->c_cflag);
  EXPECT_EQ(after->c_iflag, before->c_iflag);
  EXPECT_EQ(after->c_lflag, before->c_lflag);
  // The port is free again.
  EXPECT_EQ(run({"receive", "single-i", path("next.k1")}).status, 0);
}

}  // namespace
}  // namespace k1::testing
