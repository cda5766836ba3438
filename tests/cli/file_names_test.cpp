// Names as a shell hands them over: the system's own bytes, UTF-8 here,
// taken exactly as they are, case included, and files that are no regular
// file refused at once instead of waited on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using testing::factory_bank_file;
using bytes = std::vector<uint8_t>;

struct file_names : testing::cli_fixture {};

// Every command that opens or writes a file named on the command line,
// with names beyond ASCII: each reaches the file of exactly that name.
TEST_F(file_names, a_utf8_name_is_the_file_of_those_bytes) {
  write("café.K1", factory_bank_file(0, 0x00));
  const std::string catalogue = (dir.path() / "library.sqlite").string();
  struct step {
    std::vector<std::string> words;
    std::vector<std::string> makes;
  };
  for (const step& s : std::vector<step>{
           {{"info", "café.K1"}, {}},
           {{"export", "café.K1", "naïve.syx"}, {"naïve.syx"}},
           {{"import", "naïve.syx", "bänk.K1"}, {"bänk.K1"}},
           {{"rename", "bänk.K1", "A-1", "Strings"}, {}},
           {{"diff", "café.K1", "café.K1"}, {}},
           {{"copy", "café.K1", "A-2", "bänk.K1", "A-3"}, {}},
           {{"swap", "café.K1", "A-1", "bänk.K1", "B-1"}, {}},
           {{"receive", "single-i", "Überall.K1", "--emulate"}, {"Überall.K1"}},
           // The library takes names from the process's directory, not the test's.
           {{"library", "--library", catalogue, "add", (dir.path() / "café.K1").string(),
             (dir.path() / "naïve.syx").string()},
            {}},
       }) {
    const testing::command_result r = run(s.words);
    std::string shown;
    for (const std::string& w : s.words) shown += " " + w;
    EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
    for (const std::string& made : s.makes) EXPECT_FALSE(read(made).empty()) << shown << " made no " << made;
  }
  // Nothing was made under a name converted a second time.
  std::vector<std::string> made = listing();
  made.erase(std::remove_if(made.begin(), made.end(), [](const std::string& n) { return n.rfind("library", 0) == 0; }),
             made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"bänk.K1", "café.K1", "naïve.syx", "Überall.K1"}));
}

TEST_F(file_names, a_fifo_or_a_directory_named_like_a_bank_fails_at_once) {
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.K1").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "dir.K1");
  for (const char* name : {"fifo.K1", "dir.K1"}) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"info", name},
                                                                                       {"export", name, "out.syx"},
                                                                                       {"import", name, "out.K1"},
                                                                                       {"rename", name, "A-1", "x"},
                                                                                       {"send", name, "--emulate"}}) {
      const testing::command_result r = run(words);
      EXPECT_EQ(r.status, 1) << words[0] << " " << name;
      EXPECT_EQ(r.err.rfind(std::string("k1tonquill: ") + name + ": ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"dir.K1", "fifo.K1"}));
}

// A name differing only in case is another file: no command reaches
// backI.K1 through backi.K1, and each says which file is there.
TEST_F(file_names, a_name_in_another_case_is_another_file_and_the_failure_names_it) {
  const bytes bank = factory_bank_file(0, 0x00);
  write("backI.K1", bank);
  write("Banks/backI.K1", bank);
  struct row {
    std::vector<std::string> words;
    int status;
    std::string line;
  };
  for (const row& r : std::vector<row>{
           {{"rename", "backi.K1", "A-1", "X"}, 1, "backi.K1: no such file (there is backI.K1)"},
           {{"send", "backi.K1", "--emulate"}, 1, "backi.K1: no such file (there is backI.K1)"},
           {{"info", "backi.K1"}, 1, "backi.K1: no such file (there is backI.K1)"},
           {{"diff", "backi.K1", "backI.K1"}, 2, "backi.K1: no such file (there is backI.K1)"},
           {{"diff", "backI.K1", "BACKI.K1"}, 2, "BACKI.K1: no such file (there is backI.K1)"},
           {{"export", "backi.K1", "x.syx"}, 1, "backi.K1: no such file (there is backI.K1)"},
           {{"copy", "backI.K1", "A-1", "backi.k1", "A-2"}, 1, "backi.k1: no such file (there is backI.K1)"},
           {{"put", "backi.K1", "A-1", "--to", "I:A-1", "--no-backup", "--emulate"},
            1,
            "backi.K1: no such file (there is backI.K1)"},
           {{"info", "banks/backi.k1"}, 1, "banks/backi.k1: no such file (there is Banks/backI.K1)"},
           {{"info", (dir.path() / "backi.K1").string()},
            1,
            (dir.path() / "backi.K1").string() + ": no such file (there is " + (dir.path() / "backI.K1").string() +
                ")"},
           {{"info", "other.K1"}, 1, "other.K1: File Not Found"},
       }) {
    const testing::command_result result = run(r.words);
    EXPECT_EQ(result.status, r.status) << r.line;
    EXPECT_EQ(result.err, "k1tonquill: " + r.line + "\n");
  }
  EXPECT_EQ(read("backI.K1"), bank);
  EXPECT_EQ(listing(), (std::vector<std::string>{"Banks", "backI.K1"}));
}

TEST_F(file_names, force_replaces_only_the_name_given) {
  const bytes old = factory_bank_file(0, 0x40);
  write("backI.K1", old);
  const testing::command_result r = run({"receive", "single-I", "backi.K1", "--force", "--emulate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("backi.K1"), factory_bank_file(0, 0x00));
  EXPECT_EQ(read("backI.K1"), old);
  EXPECT_EQ(run({"export", "backi.K1", "BACKI.SYX"}).status, 0);
  EXPECT_EQ(run({"import", "BACKI.SYX", "backI.K1", "--force"}).status, 0);
  EXPECT_EQ(read("backI.K1"), factory_bank_file(0, 0x00));
  EXPECT_EQ(listing(), (std::vector<std::string>{"BACKI.SYX", "backI.K1", "backi.K1"}));
}

// The loop a script writer types: eight kinds, eight files, even where
// two names differ only in case.
TEST_F(file_names, every_kind_into_a_file_of_its_name_keeps_eight_files) {
  const std::vector<std::string> kinds = {"single-I", "single-i", "single-E",       "single-e",
                                          "multi",    "all",      "multi-external", "all-external"};
  for (const std::string& k : kinds) {
    const testing::command_result r = run({"receive", k, k + ".K1", "--force", "--emulate"});
    EXPECT_EQ(r.status, 0) << k << ": " << r.err;
  }
  std::vector<std::string> expected;
  for (const std::string& k : kinds) expected.push_back(k + ".K1");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(), expected);
  EXPECT_EQ(read("single-I.K1"), factory_bank_file(0, 0x00));
  EXPECT_EQ(read("single-i.K1"), factory_bank_file(0, 0x20));
}

}  // namespace
}  // namespace k1
