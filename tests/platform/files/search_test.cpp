#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "files_fixture.h"

namespace k1::testing {
namespace {

TEST(wildcard_match, follows_dos_rules_without_regard_to_case) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.k1", "X.K1", true},
      {"*.K1", "piano.k1", true},
      {"*.k1", "piano.k1.bak", false},
      {"*.k1", "k1", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "anything.at.all", true},
      {"?.k1", "X.K1", true},
      {"?.k1", "XY.K1", false},
      {"??.k1", "X.K1", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYYcd", false},
      {"PIANO.*", "piano", true},
      {"PIANO.*", "pianos", false},
      {"piano", "PIANO", true},
      {"*k1", "abcK1", true},
      {"", "x", false},
      {"[ab]", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

struct search_case {
  std::string pattern;
  bool include_directories;
  std::vector<std::string> names;  // sorted
  friend std::ostream& operator<<(std::ostream& out, const search_case& c) { return out << '"' << c.pattern << '"'; }
};

class directory_search : public files_test, public ::testing::WithParamInterface<search_case> {
 protected:
  void SetUp() override {
    for (const char* f : {"PIANO.K1", "strings.k1", "X.K1", "readme", "notes.txt", "a.b.c", ".hidden.k1",
                          "averyveryverylongname.k1", "Sub/inner.k1", "Sub/other.syx"}) {
      dir.write(f, std::string("bank"));
    }
    // A directory with a bank's extension: "*.K1" returns it when directories are asked for, and
    // "*.k1" without them must not.
    std::filesystem::create_directory(dir.path() / "dir.k1");
  }
  std::vector<std::string> names_of(const std::vector<dir_entry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(directory_search, finds_what_dos_would) {
  std::string pattern = GetParam().pattern;
  if (pattern.rfind("<abs>", 0) == 0) pattern = dir.path().string() + pattern.substr(5);
  EXPECT_EQ(names_of(fs.search(pattern, GetParam().include_directories)), GetParam().names) << pattern;
}

const std::vector<std::string> all_files = {".hidden.k1", "PIANO.K1", "X.K1",      "a.b.c", "averyveryverylongname.k1",
                                            "notes.txt",  "readme",   "strings.k1"};

INSTANTIATE_TEST_SUITE_P(
    cases, directory_search,
    ::testing::Values(
        search_case{"*.k1", false, {".hidden.k1", "PIANO.K1", "X.K1", "averyveryverylongname.k1", "strings.k1"}},
        search_case{
            "*.K1", true, {".hidden.k1", "PIANO.K1", "X.K1", "averyveryverylongname.k1", "dir.k1", "strings.k1"}},
        search_case{"x.k1", false, {"X.K1"}}, search_case{"?.K1", false, {"X.K1"}},
        search_case{"???????.k1", false, {".hidden.k1", "strings.k1"}}, search_case{"*.*", false, all_files},
        search_case{"*", false, all_files},
        search_case{"*",
                    true,
                    {".hidden.k1", "PIANO.K1", "Sub", "X.K1", "a.b.c", "averyveryverylongname.k1", "dir.k1",
                     "notes.txt", "readme", "strings.k1"}},
        search_case{"README.*", false, {"readme"}}, search_case{"sub/*.K1", false, {"inner.k1"}},
        search_case{"SUB/*.*", false, {"inner.k1", "other.syx"}}, search_case{"Sub/../*.txt", false, {"notes.txt"}},
        search_case{"<abs>/sub/*.syx", false, {"other.syx"}}, search_case{"", true, {}}, search_case{"Sub/", true, {}},
        search_case{"*.k1x", false, {}}));

TEST_F(files_test, search_entries_carry_size_kind_protection_and_time) {
  const auto bank = dir.write("bank.k1", std::vector<uint8_t>(2826, 0));
  const auto locked = dir.write("locked.k1", std::string("abc"));
  std::filesystem::permissions(locked, std::filesystem::perms(0444));
  std::filesystem::create_directory(dir.path() / "banks");
  // The first time is the last access, the second the last modification, which the entry must give
  // back as whole seconds.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, bank.c_str(), times, 0), 0);

  const auto entries = fs.search("*.*", true);
  ASSERT_EQ(entries.size(), 3u);  // no "." or ".."
  std::map<std::string, dir_entry> by_name;
  for (const auto& e : entries) by_name[e.name] = e;
  EXPECT_EQ(by_name["bank.k1"].size, 2826u);
  EXPECT_FALSE(by_name["bank.k1"].is_directory);
  EXPECT_FALSE(by_name["bank.k1"].read_only);
  EXPECT_EQ(by_name["bank.k1"].modified, 1700000000);
  EXPECT_TRUE(by_name["locked.k1"].read_only);
  EXPECT_TRUE(by_name["banks"].is_directory);
}

TEST_F(files_test, search_leaves_out_what_is_no_dos_file) {
  dir.write("real.k1", std::string("x"));
  // A link counts as what it leads to: link.k1 reaches a regular file and is listed, while
  // broken.k1 leads nowhere and is left out, as is the pipe. Asking for directories too does not
  // bring them in.
  std::filesystem::create_symlink(dir.path() / "real.k1", dir.path() / "link.k1");
  std::filesystem::create_symlink(dir.path() / "gone.k1", dir.path() / "broken.k1");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.k1").c_str(), 0644), 0);
  std::vector<std::string> names;
  for (const auto& e : fs.search("*.k1", true)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.k1", "real.k1"}));
}

}  // namespace
}  // namespace k1::testing
