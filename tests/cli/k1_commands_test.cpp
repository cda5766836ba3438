// receive and send run in the test's process against the built-in emulated
// K1, on a virtual clock that moves only where the commands wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/bank_kind_names.h"
#include "cli_fixture.h"
#include "exchange/bank_file.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;

// Runs receive and send against the emulated K1 and checks the status, both output streams, the
// files left behind and the virtual time spent. The parameterised suites share this fixture: each
// pairs a case struct with a table of rows, and its test body turns a row into a command line.
// Elapsed time serves as evidence, since 0.0 shows that a command gave up before it waited for the
// K1, and a lower bound shows that it held out for its limit. The last test leaves the commands
// aside and checks directly which targets a bank file may go to.
struct k1_commands : testing::cli_fixture {
  // Virtual seconds a run took.
  double timed(const std::vector<std::string>& words, testing::command_result& r) {
    // The clock belongs to the fixture and keeps running from one command to the next, so a run is
    // measured as the difference of two readings. The result goes out through r, which lets a test
    // use one variable for several runs.
    const double start = time.now();
    r = run(words);
    return time.now() - start;
  }
};

// One word of the command line and the factory bank it must produce. For All Data the memory alone
// selects the file, and the bank field is not looked at.
struct kind_case {
  const char* kind;
  uint8_t memory;
  uint8_t bank;
  bool all_data;
};

// GoogleTest finds this overload through the type's namespace and prints the kind in place of the
// struct's raw bytes when a case fails.
void PrintTo(const kind_case& c, std::ostream* os) { *os << c.kind; }

class every_kind : public k1_commands, public ::testing::WithParamInterface<kind_case> {};

// The bank file is the one the receive menu saves for that line: the K1's
// blocks under the program's header, then the trailing byte.
TEST_P(every_kind, is_received_into_the_bank_file_the_menus_save) {
  const kind_case& c = GetParam();
  const testing::command_result r = run({"receive", c.kind, "bank.k1", "--emulate"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The whole file is compared, so the header, the records and the trailing byte must all match.
  // The listing below then shows that no working file stayed behind.
  EXPECT_EQ(read("bank.k1"), c.all_data ? factory_all_data_file(c.memory) : factory_bank_file(c.memory, c.bank));
  EXPECT_EQ(listing(), std::vector<std::string>{"bank.k1"});
}

INSTANTIATE_TEST_SUITE_P(kinds, every_kind,
                         ::testing::Values(kind_case{"single-I", 0, 0x00, false}, kind_case{"single-i", 0, 0x20, false},
                                           kind_case{"single-E", 1, 0x00, false}, kind_case{"single-e", 1, 0x20, false},
                                           kind_case{"multi", 0, 0x40, false},
                                           kind_case{"multi-external", 1, 0x40, false}, kind_case{"all", 0, 0x00, true},
                                           kind_case{"all-external", 1, 0x00, true}),
                         [](const ::testing::TestParamInfo<kind_case>& p) {
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so the hyphen has to go: multi-external becomes multi_external, and
                           // single-I becomes single_I_upper.
                           std::string name = p.param.kind;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           // single-I and single-i must stay two names.
                           return name + (name.back() >= 'A' && name.back() <= 'Z' ? "_upper" : "");
                         });

TEST_F(k1_commands, an_existing_file_is_kept_without_force_and_replaced_with_it) {
  const bytes old = factory_bank_file(0, 0x40);
  write("Bank.K1", old);
  const testing::command_result refused = run({"receive", "single-I", "Bank.K1", "--emulate"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "k1tonquill: Bank.K1: exists (--force replaces it)\n");
  EXPECT_EQ(read("Bank.K1"), old);
  // Refused before the K1 is asked: no time went by.
  testing::command_result r;
  EXPECT_EQ(timed({"receive", "single-I", "Bank.K1", "--emulate=silent"}, r), 0.0);

  r = run({"receive", "single-I", "Bank.K1", "--force", "--emulate"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("Bank.K1"), factory_bank_file(0, 0x00));
  EXPECT_EQ(listing(), std::vector<std::string>{"Bank.K1"});
}

// One fault of the emulated K1 and the words it must lead to. The emulate field is what follows
// --emulate=, and line leaves out the program and file name that the test puts in front.
struct failed_receive_case {
  const char* title;
  const char* kind;
  const char* emulate;
  const char* line;
  double at_least;  // virtual seconds before it gives up
};

void PrintTo(const failed_receive_case& c, std::ostream* os) { *os << c.title; }

class failed_receive : public k1_commands, public ::testing::WithParamInterface<failed_receive_case> {};

// One line with the receive menu's words, after the same limits; the old
// file stays as it was.
TEST_P(failed_receive, says_what_the_menus_say_and_keeps_the_old_file) {
  const failed_receive_case& c = GetParam();
  const bytes old = factory_bank_file(0, 0x40);
  write("old.k1", old);
  testing::command_result r;
  // The file exists already, so without --force the command would stop at that and never meet the
  // fault.
  const double took = timed({"receive", c.kind, "old.k1", "--force", std::string("--emulate=") + c.emulate}, r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("k1tonquill: old.k1: ") + c.line + "\n");
  EXPECT_GE(took, c.at_least);
  EXPECT_EQ(read("old.k1"), old);
  EXPECT_EQ(listing(), std::vector<std::string>{"old.k1"});
}

// Options for the emulated K1 are joined by commas, as in echo,silent. The nocard row asks for
// single-e because the missing card matters to an external bank. The wrongbank row does get an
// answer, yet it must be turned down, since a dump of another bank would otherwise be saved under
// the name of the one asked for.
INSTANTIATE_TEST_SUITE_P(
    faults, failed_receive,
    ::testing::Values(failed_receive_case{"silent", "all", "silent", "K1 not Responding...", 2.0},
                      failed_receive_case{"no_card", "single-e", "nocard",
                                          "K1 not Responding... No RAM Card Installed.", 2.0},
                      failed_receive_case{"stalled", "multi", "stall=1000", "K1 not Responding...", 2.0},
                      failed_receive_case{"another_bank", "single-i", "wrongbank", "Not a K1 dump! Not saved", 2.0},
                      failed_receive_case{"thru_loop", "single-I", "echo,silent", "MIDI Out is looped to In!", 2.0}),
    [](const ::testing::TestParamInfo<failed_receive_case>& p) { return std::string(p.param.title); });

TEST_F(k1_commands, a_record_damaged_once_is_asked_for_again_and_saved) {
  const testing::command_result r = run({"receive", "single-i", "b.k1", "--emulate=badrecord=5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Equality with the undamaged factory bank shows that the second copy of the record replaced the
  // damaged one, and that the retry did not shift the records around it.
  EXPECT_EQ(read("b.k1"), factory_bank_file(0, 0x20));
}

// The command line to refuse and a piece of the line it must print. The piece is searched for, not
// compared, so a row can give just its telling part.
struct usage_case {
  std::vector<std::string> words;
  const char* said;
};

// Needs at least two words in each row, because at() throws on a missing one.
void PrintTo(const usage_case& c, std::ostream* os) { *os << c.words.at(0) << " " << c.words.at(1); }

class usage_errors : public k1_commands, public ::testing::WithParamInterface<usage_case> {};

// Refused with status 2 before any K1 is asked or any file written.
TEST_P(usage_errors, end_with_status_2_and_one_line) {
  const usage_case& c = GetParam();
  write("bank.k1", factory_bank_file(0, 0x00));
  write("all.k1", factory_all_data_file(0));
  testing::command_result r;
  EXPECT_EQ(timed(c.words, r), 0.0);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  // The first line break must also be the last character, which makes it exactly one line. On
  // empty text both sides would be equal too, so the search for c.said above has to stand beside
  // this check.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(read("bank.k1"), factory_bank_file(0, 0x00));
}

// The kinds are matched with their case, so SINGLE-I is refused although single-I exists. 999 and
// 60001 lie one step outside the range of --pause, and 2s is refused for its unit. The cases are
// named by index, since their words hold characters that a test name may not have.
INSTANTIATE_TEST_SUITE_P(
    words, usage_errors,
    ::testing::Values(
        usage_case{{"receive", "single-x", "new.k1", "--emulate"},
                   "\"single-x\" is no bank to receive: one of single-I, single-i, single-E, single-e, multi, "
                   "multi-external, all or all-external"},
        usage_case{{"receive", "SINGLE-I", "new.k1", "--emulate"}, "\"SINGLE-I\" is no bank to receive"},
        usage_case{{"receive", "all", "new.k1", "--emulate", "--midi", "/dev/null"},
                   "use only one of --midi and --emulate"},
        usage_case{{"receive", "all", "new.k1", "--emulate=loud"}, "bad emulation options \"loud\""},
        usage_case{{"receive", "all"}, "FILE is missing"},
        usage_case{{"send", "bank.k1", "--to", "multi", "--emulate"},
                   "--to multi: bank.k1 holds a Single bank, which goes to single-I, single-i, single-E or single-e"},
        usage_case{{"send", "all.k1", "--to", "single-I", "--emulate"},
                   "--to single-I: all.k1 holds an All Data bank, which goes to all or all-external"},
        usage_case{{"send", "bank.k1", "--pause", "999", "--emulate"}, "--pause 999: milliseconds from 1000 to 60000"},
        usage_case{{"send", "bank.k1", "--pause", "60001", "--emulate"}, "--pause 60001"},
        usage_case{{"send", "bank.k1", "--pause", "2s", "--emulate"}, "--pause 2s"},
        usage_case{{"send", "bank.k1", "--emulate", "--midi"}, "--midi needs a value"}),
    [](const ::testing::TestParamInfo<usage_case>& p) { return std::to_string(p.index); });

// A bank file, the options for sending it and the exact text of both streams. In the rows below
// one of out and err is empty, which pins down the stream that carries the answer.
struct send_case {
  const char* title;
  const char* file_kind;  // what the file holds: "single-I", "multi", "all"
  std::vector<std::string> options;
  const char* emulate;
  int status;
  const char* out;
  const char* err;
};

void PrintTo(const send_case& c, std::ostream* os) { *os << c.title; }

class sends : public k1_commands, public ::testing::WithParamInterface<send_case> {};

// The answer in the Send flow's words, trimmed: on standard output when
// every block was written, else on standard error with status 1.
TEST_P(sends, tell_the_k1s_answer) {
  const send_case& c = GetParam();
  const std::string kind = c.file_kind;
  // The file is built for the internal memory whatever the row says, so a row that means the card
  // has to pass --to.
  write("bank.k1", kind == "all" ? factory_all_data_file(0) : factory_bank_file(0, kind == "multi" ? 0x40 : 0x00));
  std::vector<std::string> words = {"send", "bank.k1", std::string("--emulate=") + c.emulate};
  words.insert(words.end(), c.options.begin(), c.options.end());
  const testing::command_result r = run(words);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    answers, sends,
    ::testing::Values(
        send_case{"single_to_its_own_bank", "single-I", {}, "", 0, "Write Successful...\n", ""},
        send_case{"single_to_the_card", "single-I", {"--to", "single-e"}, "", 0, "Write Successful...\n", ""},
        send_case{"multi_to_the_card", "multi", {"--to=multi-external"}, "", 0, "Write Successful...\n", ""},
        send_case{"all_data", "all", {}, "sensing", 0, "Write Successful...\n", ""},
        send_case{"protected", "single-I", {}, "protect", 1, "", "k1tonquill: bank.k1: K1 is Write Protected\n"},
        send_case{
            "all_data_protected", "all", {}, "protect,sensing", 1, "", "k1tonquill: bank.k1: K1 is Write Protected\n"},
        send_case{"no_card",
                  "multi",
                  {"--to", "multi-external", "--no-backup"},
                  "nocard",
                  1,
                  "",
                  "k1tonquill: bank.k1: No RAM Card Installed!\n"},
        send_case{"silent",
                  "single-I",
                  {"--no-backup"},
                  "silent",
                  1,
                  "",
                  "k1tonquill: bank.k1: Time out Error... K1 not Responding\n"},
        send_case{"thru_loop",
                  "all",
                  {"--no-backup"},
                  "echo,silent",
                  1,
                  "",
                  "k1tonquill: bank.k1: MIDI Out is looped to In!\n"}),
    [](const ::testing::TestParamInfo<send_case>& p) { return std::string(p.param.title); });

TEST_F(k1_commands, a_file_that_is_no_bank_never_reaches_the_k1) {
  bytes two_blocks = factory_bank_file(0, 0x00);
  const bytes more = testing::factory_block(0, 0x40);
  // The added block goes in ahead of the trailing byte, so the file has the outline of a bank file
  // but two blocks, where a bank file has one or three.
  two_blocks.insert(two_blocks.end() - 1, more.begin(), more.end());
  write("two.k1", two_blocks);
  testing::command_result r;
  EXPECT_EQ(timed({"send", "two.k1", "--emulate=silent"}, r), 0.0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: two.k1: not a K1 bank file\n");
}

// The rests after the two inner blocks of All Data last as long as asked;
// a Single bank has none.
TEST_F(k1_commands, pause_sets_the_rests_after_the_inner_all_data_blocks) {
  write("all.k1", factory_all_data_file(0));
  testing::command_result r;
  const double usual = timed({"send", "all.k1", "--emulate=fast"}, r);
  ASSERT_EQ(r.status, 0) << r.err;
  const double longer = timed({"send", "all.k1", "--emulate=fast", "--pause", "7500"}, r);
  ASSERT_EQ(r.status, 0) << r.err;
  // Two rests of about one second give the 2.0, and two of 7.5 seconds give the 15.0. The upper
  // bounds leave less than a second for the transfer itself, so a third rest after the last block
  // would break both.
  EXPECT_GE(usual, 2.0);
  EXPECT_LT(usual, 3.0);
  EXPECT_GE(longer, 15.0);
  EXPECT_LT(longer, 16.0);
}

TEST_F(k1_commands, without_an_interface_nothing_is_asked_or_saved) {
  // No --midi, no --emulate, no K1TONQUILL_MIDI and (in the test machine)
  // no hardware port: no card at all.
  const char* named = std::getenv("K1TONQUILL_MIDI");
  // Copied before unsetenv, since the text getenv points to need not outlive a change of the
  // environment.
  const std::string kept = named != nullptr ? named : "";
  unsetenv("K1TONQUILL_MIDI");
  write("bank.k1", factory_bank_file(0, 0x00));
  const testing::command_result receive = run({"receive", "all", "new.k1"});
  const testing::command_result send = run({"send", "bank.k1"});
  // Put back before the skip and the checks below: GTEST_SKIP leaves the function, and later tests
  // in this process would then miss the variable.
  if (named != nullptr) setenv("K1TONQUILL_MIDI", kept.c_str(), 1);
  if (receive.err.find("no MIDI interface") == std::string::npos)
    GTEST_SKIP() << "a MIDI port is there: " << receive.err;
  EXPECT_EQ(receive.status, 1);
  EXPECT_EQ(receive.err,
            "k1tonquill: no MIDI interface: name one with --midi PORT or K1TONQUILL_MIDI (see k1tonquill "
            "--list-ports)\n");
  EXPECT_EQ(send.status, 1);
  EXPECT_EQ(send.err, receive.err);
  EXPECT_EQ(listing(), std::vector<std::string>{"bank.k1"});
}

// As for the full screen: a port named wrong is a usage error, status 2
// (a port another program has is status 1, in the end-to-end tests).
TEST_F(k1_commands, a_port_that_cannot_be_opened_ends_the_command_with_status_2) {
  write("bank.k1", factory_bank_file(0, 0x00));
  // The bank file serves as the port as well, so the last check also shows that nothing was sent
  // into it.
  const std::string port = (dir.path() / "bank.k1").string();
  const testing::command_result r = run({"send", "bank.k1", "--midi", port});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "k1tonquill: --midi " + port + ": a regular file, not a MIDI port\n");
  EXPECT_EQ(read("bank.k1"), factory_bank_file(0, 0x00));
}

// On a terminal the progress line is drawn and redrawn with carriage
// returns and wiped at the end; elsewhere, or with --quiet, nothing.
TEST_F(k1_commands, progress_is_drawn_on_a_terminal_and_wiped_at_the_end) {
  progress_shown = true;
  // At the wire's pace, so that the dumps come in a few bytes at a time.
  const testing::command_result received = run({"receive", "all", "all.k1", "--emulate"});
  ASSERT_EQ(received.status, 0);
  const std::string& e = received.err;
  EXPECT_EQ(e.front(), '\r');
  // The byte count runs over the whole dump and does not start again with each block: block 1
  // opens at 0 of 8091 and block 3 closes at 8091 of 8091.
  EXPECT_NE(e.find("receiving  block 1 of 3  0 of 8091 bytes  [--------------------]"), std::string::npos);
  EXPECT_NE(e.find("receiving  block 3 of 3  8091 of 8091 bytes  [####################]"), std::string::npos);
  // More than one drawing a block, never a new line, and a blank line
  // at the end with the cursor back at its start.
  EXPECT_GT(std::count(e.begin(), e.end(), '\r'), 6);
  EXPECT_EQ(e.find('\n'), std::string::npos);
  // The search starts one character before the final carriage return and so finds the one before
  // it; what lies between them is the wiped line. For a text of \r, a, b, \r, two blanks and \r
  // the size is 7, last is 3, and the two characters from index 4 are compared.
  const size_t last = e.rfind('\r', e.size() - 2);
  EXPECT_EQ(e.substr(last + 1, e.size() - last - 2).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(e.back(), '\r');

  // Sends the file that the receive above saved, so the order of these runs matters.
  const testing::command_result sent = run({"send", "all.k1", "--emulate=fast"});
  ASSERT_EQ(sent.status, 0);
  EXPECT_NE(sent.err.find("sending  block 2 of 3"), std::string::npos);
  EXPECT_EQ(sent.err.back(), '\r');
  EXPECT_EQ(sent.out, "Write Successful...\n");

  // A failure's line comes after the wiped progress line.
  const testing::command_result failed = run({"send", "all.k1", "--emulate=fast,protect"});
  EXPECT_EQ(failed.err.substr(failed.err.rfind('\r') + 1), "k1tonquill: all.k1: K1 is Write Protected\n");

  // The terminal flag is still on here, so --quiet alone silences these two runs. Each receive
  // takes a new file name, as an existing one would be refused with a line of its own.
  EXPECT_EQ(run({"receive", "all", "q.k1", "--emulate=fast", "--quiet"}).err, "");
  EXPECT_EQ(run({"send", "all.k1", "--emulate=fast", "--quiet"}).err, "");
  progress_shown = false;
  EXPECT_EQ(run({"receive", "all", "r.k1", "--emulate=fast"}).err, "");
}

// Each name stands for one kind, spelt exactly: the case of a letter is
// the bank, so no other spelling is taken.
TEST(bank_kind_names, each_name_finds_its_kind_and_no_other_spelling_does) {
  for (const kind_case& c : std::vector<kind_case>{{"single-I", 0, 0x00, false},
                                                   {"single-i", 0, 0x20, false},
                                                   {"single-E", 1, 0x00, false},
                                                   {"single-e", 1, 0x20, false},
                                                   {"multi", 0, 0x40, false},
                                                   {"multi-external", 1, 0x40, false},
                                                   {"all", 0, 0x00, true},
                                                   {"all-external", 1, 0x00, true}}) {
    SCOPED_TRACE(c.kind);
    const bank_kind* kind = find_bank_kind(c.kind);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->command_name, c.kind);
    EXPECT_EQ(kind->memory_byte, c.memory);
    EXPECT_EQ(kind->bank_start_number, c.bank);
    EXPECT_EQ(kind->all_data, c.all_data);
  }
  for (const char* other : {"SINGLE-I", "Single-I", "single", "single-", "single-I ", "Multi", "all_external", ""}) {
    EXPECT_EQ(find_bank_kind(other), nullptr) << other;
  }
}

TEST(bank_kind_names, targets_are_those_the_target_menus_offer_and_the_header_names_one) {
  struct target_case {
    bytes file;
    std::vector<std::string> offered;
    std::string named;
  };
  const std::vector<target_case> cases = {
      {factory_bank_file(0, 0x00), {"single-I", "single-i", "single-E", "single-e"}, "single-I"},
      {factory_bank_file(0, 0x20), {"single-I", "single-i", "single-E", "single-e"}, "single-i"},
      {factory_bank_file(1, 0x00), {"single-I", "single-i", "single-E", "single-e"}, "single-E"},
      {factory_bank_file(1, 0x20), {"single-I", "single-i", "single-E", "single-e"}, "single-e"},
      {factory_bank_file(0, 0x40), {"multi", "multi-external"}, "multi"},
      {factory_bank_file(1, 0x40), {"multi", "multi-external"}, "multi-external"},
      {factory_all_data_file(0), {"all", "all-external"}, "all"},
      {factory_all_data_file(1), {"all", "all-external"}, "all-external"},
  };
  for (const target_case& c : cases) {
    const std::optional<bank_image> bank = read_bank_image(c.file);
    ASSERT_TRUE(bank);
    std::vector<std::string> offered;
    for (const bank_kind* k : targets_for(*bank)) offered.emplace_back(k->command_name);
    EXPECT_EQ(offered, c.offered) << c.named;
    EXPECT_EQ(target_named_by_header(*bank).command_name, c.named);
  }
}

}  // namespace
}  // namespace k1
