// The built program run as scripts run it: which first words are
// subcommands, exit statuses, a closed or full standard output, and the
// signals that end a run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>

#include "program_process.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using testing::program_result;
using testing::run_program;

constexpr const char* needs_a_terminal = "needs a terminal";

struct program_test : ::testing::Test {
  // The test framework builds a new fixture for each test, so each starts with a directory of its
  // own holding just bank.k1.
  program_test() { dir.write("bank.k1", testing::factory_bank_file(0, 0x00)); }
  testing::temp_dir dir;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // A line counts only when a newline ends it: "a\nb" gives just "a", and empty text gives no
  // lines.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST_F(program_test, a_subcommand_is_only_the_first_argument_exactly_in_lower_case) {
  const program_result info = run_program(dir.path(), {"info", "bank.k1"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(lines_of(info.out).at(0), "bank.k1: Single bank I, internal memory");
  EXPECT_EQ(info.err, "");
  // Every other first word is the full screen's, which has no terminal here.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"INFO", "bank.k1"},
                                                                                     {"Info", "bank.k1"},
                                                                                     {"S", "bank.k1"},
                                                                                     {"s", "bank.k1"},
                                                                                     {"SEND", "bank.k1"},
                                                                                     {"--emulate", "info", "bank.k1"},
                                                                                     {"bank.k1", "info"}}) {
    const program_result r = run_program(dir.path(), words);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_EQ(r.out, "") << words[0];
    EXPECT_NE(r.err.find(needs_a_terminal), std::string::npos) << words[0] << ": " << r.err;
  }
}

TEST_F(program_test, a_file_name_is_used_exactly_as_given) {
  dir.write("A Bank With A Long Name.syx.k1", testing::factory_bank_file(1, 0x40));
  const program_result long_name = run_program(dir.path(), {"info", "--json", "A Bank With A Long Name.syx.k1"});
  EXPECT_EQ(long_name.status, 0);
  EXPECT_EQ(nlohmann::json::parse(long_name.out)["file"], "A Bank With A Long Name.syx.k1");
  // bank.k1 exists in the directory, so this run would succeed if an extension were added to the
  // name.
  const program_result no_extension_added = run_program(dir.path(), {"info", "bank"});
  EXPECT_EQ(no_extension_added.status, 1);
  EXPECT_EQ(no_extension_added.err, "k1tonquill: bank: File Not Found\n");
}

TEST_F(program_test, help_lists_every_subcommand_within_80_columns_and_each_has_its_own) {
  const program_result help = run_program(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const std::string& line : lines_of(help.out)) EXPECT_LE(line.size(), 80u) << line;
  for (const char* name :
       {"receive", "send", "info", "export", "import", "rename", "copy", "swap", "diff", "library"}) {
    // The newline and two spaces tie the name to the start of a line in the list, and the space
    // after it rules out a longer word. A mention inside another subcommand's description does not
    // count.
    EXPECT_NE(help.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    for (const char* option : {"--help", "-h"}) {
      const program_result own = run_program(dir.path(), {name, option});
      EXPECT_EQ(own.status, 0) << name;
      // rfind with position 0 can match only at the start, so this asks whether the text begins
      // with the usage line.
      EXPECT_EQ(own.out.rfind(std::string("Usage: k1tonquill ") + name + " ", 0), 0u) << name << ": " << own.out;
      for (const std::string& line : lines_of(own.out)) EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

TEST_F(program_test, usage_errors_exit_2_with_one_line) {
  struct row {
    std::vector<std::string> words;
    std::string line;
  };
  for (const row& r : std::vector<row>{
           {{"info"}, "k1tonquill: info: FILE is missing (see k1tonquill info --help)\n"},
           {{"info", "bank.k1", "--JSON"}, "k1tonquill: info: unknown option --JSON (see k1tonquill info --help)\n"},
           {{"info", "bank.k1", "more.k1"},
            "k1tonquill: info: unexpected argument \"more.k1\" (see k1tonquill info --help)\n"},
       }) {
    const program_result result = run_program(dir.path(), r.words);
    // Status 2 marks a mistake in the words themselves, while a file that cannot be found gives 1.
    EXPECT_EQ(result.status, 2) << r.line;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.line);
  }
}

TEST_F(program_test, a_full_or_closed_standard_output_ends_the_run_quietly_with_status_1) {
  for (const char* where : {"/dev/full", testing::closed_pipe}) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"info", "bank.k1"}, {"info", "--json", "bank.k1"}, {"info", "--help"}}) {
      const program_result r = run_program(dir.path(), words, where);
      // By default SIGPIPE kills a process that writes to a pipe without a reader, and killed_by
      // would then hold that signal. Zero here together with status 1 shows that the program met
      // the failed write itself and exited.
      EXPECT_EQ(r.killed_by, 0) << where << " " << words[1];
      EXPECT_EQ(r.status, 1) << where << " " << words[1];
      EXPECT_EQ(r.err, "") << where << " " << words[1];
    }
  }
}

struct ending_case {
  const char* name;
  int signal;
};

// The test framework finds this by its name and argument type, and prints the case's name in a
// failure instead of its raw bytes.
void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }

// Joins the directory with bank.k1 to a signal given as the parameter.
class ended_by_signal : public program_test, public ::testing::WithParamInterface<ending_case> {};

// A MIDI line the test holds the far end of: the command's block request
// arriving there shows it is in its wait for the K1, signal handling in
// place, with a save to come.
struct midi_line {
  midi_line() {
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // keeps the spawned program from inheriting the master end.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The far end can be opened only after grantpt and unlockpt. If a step fails, device stays
    // empty, which the test checks before it starts the program. ptsname returns a buffer that a
    // later call may overwrite, so the name is copied.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) device = ptsname(master);
  }
  ~midi_line() {
    if (master >= 0) close(master);
  }
  // True once a block request's first bytes F0 40 have come through.
  bool request_arrives(testing::program_process& p) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<uint8_t> seen;
    // A program that ends early stops the loop at once instead of using up the ten seconds.
    // has_ended() reaps it, and a later wait() still reports its status.
    while (std::chrono::steady_clock::now() < give_up && !p.has_ended()) {
      pollfd readable{master, POLLIN, 0};
      // Waits at most 10 ms at a time, so the deadline and the program's end are checked often
      // even when no bytes come.
      if (poll(&readable, 1, 10) <= 0) continue;
      uint8_t chunk[64];
      const ssize_t n = read(master, chunk, sizeof chunk);
      if (n > 0) seen.insert(seen.end(), chunk, chunk + n);
      // The bytes of all reads are searched together, since F0 may end one chunk and 40 begin the
      // next. Writing i + 1 on the left avoids the wrap that size() - 1 would give on an empty
      // list.
      for (size_t i = 0; i + 1 < seen.size(); ++i) {
        if (seen[i] == 0xF0 && seen[i + 1] == 0x40) return true;
      }
    }
    return false;
  }
  int master = -1;
  std::string device;
};

TEST_P(ended_by_signal, ends_with_128_plus_the_signal_and_leaves_nothing_behind) {
  midi_line line;
  ASSERT_FALSE(line.device.empty());
  testing::program_process p(dir.path(), {"receive", "all", "new.k1", "--midi", line.device});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(line.request_arrives(p));
  p.send_signal(GetParam().signal);
  const program_result r = p.wait();
  EXPECT_EQ(r.killed_by, 0);
  EXPECT_EQ(r.status, 128 + GetParam().signal) << r.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"bank.k1"});
}

// The last argument names each test after its signal; such names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(signals, ended_by_signal,
                         ::testing::Values(ending_case{"sigint", SIGINT}, ending_case{"sigterm", SIGTERM},
                                           ending_case{"sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<ending_case>& param) { return param.param.name; });

}  // namespace
}  // namespace k1
