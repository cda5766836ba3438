// Names as a shell hands them over: the system's own bytes, UTF-8 here,
// taken exactly as they are, and files that are no regular file refused
// at once instead of waited on.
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
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"info", name}, {"export", name, "out.syx"}, {"import", name, "out.K1"}, {"rename", name, "A-1", "x"},
             {"send", name, "--emulate"}}) {
      const testing::command_result r = run(words);
      EXPECT_EQ(r.status, 1) << words[0] << " " << name;
      EXPECT_EQ(r.err.rfind(std::string("k1tonquill: ") + name + ": ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"dir.K1", "fifo.K1"}));
}

}  // namespace
}  // namespace k1
