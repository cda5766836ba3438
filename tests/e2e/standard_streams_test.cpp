// "-" through real pipes and a real terminal: the built program as a
// shell pipeline runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "program_run.h"
#include "support/factory_banks.h"
#include "tmux_session.h"

namespace k1::testing {
namespace {

class standard_streams_e2e : public e2e_test {
 protected:
  // `line` run by sh in the test's directory, `k1tonquill` standing for
  // the built program.
  finished_run shell(const std::string& line) {
    const std::string prelude = "cd " + shell_quoted(directory().string()) + " && k1tonquill() { " +
                                shell_quoted(built_program().string()) + " \"$@\"; } && ";
    return run_to_end("/bin/sh", {"-c", prelude + line});
  }
  std::vector<uint8_t> read(const std::string& name) const {
    std::ifstream in(directory() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(directory() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

TEST_F(standard_streams_e2e, banks_and_dumps_go_through_pipes) {
  write("bank.K1", factory_bank_file(0, 0x20));
  ASSERT_EQ(shell("k1tonquill export bank.K1 file.syx").status, 0);

  finished_run r = shell("k1tonquill export bank.K1 - | cat > piped.syx");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("piped.syx"), read("file.syx"));

  r = shell("cat piped.syx | k1tonquill import - back.K1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("back.K1"), read("bank.K1"));

  r = shell("cat bank.K1 | k1tonquill info -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("-: ", 0), 0u) << r.out;
  r = shell("cat bank.K1 | k1tonquill diff back.K1 -");
  EXPECT_EQ(r.status, 0) << r.err;

  r = shell("k1tonquill fetch I:A-1 - --emulate | cat > piped-patch.syx && k1tonquill fetch I:A-1 patch.syx --emulate");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(read("patch.syx").empty());
  EXPECT_EQ(read("piped-patch.syx"), read("patch.syx"));

  r = shell(
      "cat bank.K1 | k1tonquill library --library=lib.sqlite add - && k1tonquill library --library=lib.sqlite list "
      "--json");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"path\":\"(standard input)\""), std::string::npos) << r.out;

  // The system's names for the streams are no regular files: refused.
  r = shell("cat bank.K1 | k1tonquill info /dev/stdin");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: /dev/stdin: Path/File Access Error\n");
  EXPECT_FALSE(std::filesystem::exists(directory() / "-"));
}

TEST_F(standard_streams_e2e, bytes_are_never_written_onto_a_terminal) {
  write("bank.K1", factory_bank_file(0, 0x00));
  // script(1) gives the program a pty as its standard output.
  const std::string command = "cd " + shell_quoted(directory().string()) + " && " +
                              shell_quoted(built_program().string()) + " export bank.K1 -";
  const finished_run r = run_to_end("/usr/bin/script", {"-qec", command, "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("k1tonquill: -: standard output is a terminal; redirect it to a file or a pipe"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\xF0'), std::string::npos);
}

}  // namespace
}  // namespace k1::testing
