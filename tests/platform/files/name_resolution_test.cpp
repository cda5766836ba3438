#include <gtest/gtest.h>

#include "files_fixture.h"

namespace k1::testing {
namespace {

struct resolution_case {
  std::vector<std::string> on_disk;  // files, created with their directories
  std::string typed;
  std::string expected;  // relative to the current directory
  friend std::ostream& operator<<(std::ostream& out, const resolution_case& c) { return out << '"' << c.typed << '"'; }
};

class name_resolution : public files_test, public ::testing::WithParamInterface<resolution_case> {};

TEST_P(name_resolution, finds_the_entry_dos_would) {
  for (const auto& f : GetParam().on_disk) dir.write(f, std::string("x"));
  EXPECT_EQ(fs.resolve(GetParam().typed), dir.path() / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    cases, name_resolution,
    ::testing::Values(resolution_case{{"PIANO.K1"}, "piano.k1", "PIANO.K1"},
                      resolution_case{{"piano.k1"}, "PIANO.K1", "piano.k1"},
                      resolution_case{{"Banks/Sub/Strings.k1"}, "BANKS/sub/STRINGS.K1", "Banks/Sub/Strings.k1"},
                      // The exact name wins over its case variants...
                      resolution_case{{"PIANO.K1", "Piano.k1", "piano.k1"}, "piano.k1", "piano.k1"},
                      resolution_case{{"PIANO.K1", "Piano.k1", "piano.k1"}, "Piano.k1", "Piano.k1"},
                      // ...and without it the first variant in byte order does.
                      resolution_case{{"Piano.k1", "piano.k1", "PIANO.K1"}, "pIANO.K1", "PIANO.K1"},
                      resolution_case{{"b/x", "B/y"}, "b/Y", "b/Y"},  // exact directory b has no y: stays as typed
                      resolution_case{{"A/x", "a/X"}, "a/x", "a/X"},  // exact directory first, then its case variant
                      // Missing names stay as typed, from the first missing component on.
                      resolution_case{{"Banks/one.k1"}, "new.k1", "new.k1"},
                      resolution_case{{"Banks/one.k1"}, "BANKS/Missing/ONE.K1", "Banks/Missing/ONE.K1"},
                      resolution_case{{"Banks/one.k1"}, "banks/../BANKS/ONE.K1", "Banks/../Banks/one.k1"}));

TEST_F(files_test, absolute_names_resolve_without_regard_to_case_too) {
  dir.write("Banks/Piano.K1", std::string("x"));
  const std::string typed = dir.path().string() + "/BANKS/piano.k1";
  EXPECT_EQ(fs.resolve(typed), dir.path() / "Banks/Piano.K1");
  EXPECT_TRUE(fs.exists(typed));
}

TEST_F(files_test, relative_names_come_from_the_given_directory_not_the_process) {
  dir.write("Only.Here", std::string("abc"));
  ASSERT_NE(std::filesystem::current_path(), dir.path());
  EXPECT_TRUE(fs.exists("ONLY.HERE"));
  fs.open_input(1, "only.here");
  EXPECT_EQ(fs.length(1), 3u);
  EXPECT_FALSE(fs.exists("nothing.k1"));
  EXPECT_FALSE(fs.exists(""));
}

// The commands' rule: exactly the name given, for every operation; a file
// whose name differs only in case is another file, seen only by the DOS
// lookup asked for it.
TEST_F(files_test, the_exact_rule_opens_saves_and_removes_only_the_name_given) {
  file_system exact(dir.path(), name_rule::exact);
  dir.write("Banks/backI.K1", std::string("old"));
  EXPECT_EQ(exact.resolve("banks/backi.K1"), dir.path() / "banks/backi.K1");
  EXPECT_EQ(exact.resolve_ignoring_case("banks/backi.K1"), dir.path() / "Banks/backI.K1");
  EXPECT_EQ(fs.resolve("banks/backi.K1"), dir.path() / "Banks/backI.K1");
  EXPECT_FALSE(exact.exists("Banks/backi.K1"));
  EXPECT_TRUE(exact.exists("Banks/backI.K1"));
  EXPECT_EQ(dos_number_of([&] { exact.open_input(1, "Banks/backi.K1"); }), dos_errors::file_not_found);
  EXPECT_EQ(dos_number_of([&] { exact.remove("Banks/BACKI.K1"); }), dos_errors::file_not_found);

  exact.save_replacing("Banks/backi.K1", {'n', 'e', 'w'});
  EXPECT_EQ(text_of("Banks/backI.K1"), "old");
  EXPECT_EQ(text_of("Banks/backi.K1"), "new");
  exact.open_input(1, "Banks/backI.K1");
  EXPECT_EQ(exact.read_at(1, 1, 3), (std::vector<uint8_t>{'o', 'l', 'd'}));
  exact.close(1);
  exact.remove("Banks/backI.K1");
  EXPECT_EQ(names_on_disk("Banks"), std::vector<std::string>{"backi.K1"});
  const std::string absolute = (dir.path() / "BANKS/backi.K1").string();
  EXPECT_EQ(exact.resolve(absolute), dir.path() / "BANKS/backi.K1");
  EXPECT_EQ(dos_number_of([&] { exact.save_replacing(absolute, {'x'}); }), dos_errors::path_not_found);
}

}  // namespace
}  // namespace k1::testing
