// "-" as standard input and output where a command takes it: the same
// bytes as through a file, under the same bounds, never onto a terminal;
// "./-" is the file of that name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_files.h"
#include "cli_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::factory_block;

struct standard_streams : testing::cli_fixture {
  testing::command_result run_with_input(const bytes& input, const std::vector<std::string>& words) {
    standard_input.bytes = input;
    return run(words);
  }
  static bytes bytes_of(const std::string& text) { return bytes(text.begin(), text.end()); }
};

TEST_F(standard_streams, info_and_diff_read_a_bank_from_standard_input) {
  const bytes all = factory_all_data_file(0);
  write("all.K1", all);
  bytes other = all;
  other[10] = 'X';  // I:A-1's name
  write("other.K1", other);

  const testing::command_result from_file = run({"info", "all.K1"});
  const testing::command_result piped = run_with_input(all, {"info", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  ASSERT_EQ(from_file.out.rfind("all.K1: ", 0), 0u);
  EXPECT_EQ(piped.out, "-: " + from_file.out.substr(std::string("all.K1: ").size()));
  // After "--" too: "-" stays standard input.
  EXPECT_EQ(run_with_input(all, {"info", "--", "-"}).out, piped.out);

  const testing::command_result left = run_with_input(all, {"diff", "-", "other.K1"});
  const testing::command_result right = run_with_input(all, {"diff", "other.K1", "-"});
  EXPECT_EQ(left.status, 1) << left.err;
  EXPECT_EQ(right.status, 1) << right.err;
  EXPECT_EQ(left.out, run({"diff", "all.K1", "other.K1"}).out);
  EXPECT_EQ(run_with_input(all, {"diff", "-", "all.K1"}).status, 0);
  EXPECT_EQ(run_with_input(all, {"diff", "-", "-"}).status, 2);
  EXPECT_EQ(listing(), (std::vector<std::string>{"all.K1", "other.K1"}));
}

TEST_F(standard_streams, export_to_standard_output_writes_what_the_file_gets) {
  write("bank.K1", factory_bank_file(0, 0x20));
  ASSERT_EQ(run({"export", "bank.K1", "out.syx"}).status, 0);
  const testing::command_result piped = run({"export", "bank.K1", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(bytes_of(piped.out), read("out.syx"));
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.K1", "out.syx"}));
}

TEST_F(standard_streams, import_reads_a_syx_from_standard_input) {
  const bytes syx = factory_block(1, 0x40);
  write("in.syx", syx);
  ASSERT_EQ(run({"import", "in.syx", "file.K1"}).status, 0);
  const testing::command_result piped = run_with_input(syx, {"import", "-", "piped.K1"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(read("piped.K1"), read("file.K1"));
  const testing::command_result nothing = run_with_input({}, {"import", "-", "empty.K1"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err.rfind("k1tonquill: -: ", 0), 0u) << nothing.err;
  EXPECT_EQ(listing(), (std::vector<std::string>{"file.K1", "in.syx", "piped.K1"}));
}

TEST_F(standard_streams, fetch_writes_the_dump_to_standard_output) {
  ASSERT_EQ(run({"fetch", "I:A-1", "p.syx", "--emulate"}).status, 0);
  const testing::command_result piped = run({"fetch", "I:A-1", "-", "--emulate"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(bytes_of(piped.out), read("p.syx"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"p.syx"}));
}

// Bytes on a terminal are no use to a person and may upset the terminal:
// refused before anything is read or asked of the K1.
TEST_F(standard_streams, binary_output_onto_a_terminal_is_refused_in_one_line) {
  write("bank.K1", factory_bank_file(0, 0x00));
  stdout_is_terminal = true;
  const std::string line = "k1tonquill: -: standard output is a terminal; redirect it to a file or a pipe\n";
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"export", "bank.K1", "-"}, {"fetch", "I:A-1", "-", "--emulate=silent"}}) {
    const double before = time.now();
    const testing::command_result r = run(words);
    EXPECT_EQ(r.status, 2) << words[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(time.now(), before) << words[0];
  }
  // Text is still written there.
  EXPECT_EQ(run({"info", "bank.K1"}).status, 0);
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.K1"}));
}

TEST_F(standard_streams, standard_input_is_bounded_as_a_file_is) {
  bytes long_bank = factory_bank_file(0, 0x00);
  long_bank.resize(longest_bank_file + 1, 0xF8);
  const testing::command_result info = run_with_input(long_bank, {"info", "-"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, "k1tonquill: -: too long for a K1 file\n");
  // What was not taken is left unread.
  EXPECT_EQ(standard_input.bytes.size(), 0u);

  bytes long_syx = factory_block(0, 0x00);
  long_syx.resize(longest_syx_file + 10, 0xF8);
  const testing::command_result imported = run_with_input(long_syx, {"import", "-", "x.K1"});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err, "k1tonquill: -: too long for a K1 file\n");
  EXPECT_EQ(standard_input.bytes.size(), 9u);
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Where "-" means a stream, the file of that name is "./-"; elsewhere
// "-" is a name like any other.
TEST_F(standard_streams, a_file_named_dash_is_dot_slash_dash) {
  write("bank.K1", factory_bank_file(0, 0x00));
  ASSERT_EQ(run({"export", "bank.K1", "./-"}).status, 0);
  EXPECT_EQ(read("-"), factory_block(0, 0x00));
  EXPECT_EQ(run({"import", "./-", "back.K1"}).status, 0);
  EXPECT_EQ(read("back.K1"), factory_bank_file(0, 0x00));
  const testing::command_result info = run({"info", "./back.K1"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(run_with_input({}, {"info", "-"}).err, "k1tonquill: -: not a K1 bank file\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"-", "back.K1", "bank.K1"}));
}

}  // namespace
}  // namespace k1
