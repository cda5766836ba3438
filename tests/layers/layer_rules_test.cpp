#include "layers/layer_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/test_machine.h"

namespace k1::testing {
namespace {

// K1_SOURCE_DIR names another tree to check; without it, the one built.
std::filesystem::path source_tree() {
  // A variable that is set but empty counts as not set. Since "src" is appended in either case,
  // K1_SOURCE_DIR must name the directory that holds src/, not src/ itself.
  const char* dir = std::getenv("K1_SOURCE_DIR");
  return std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : K1_SOURCE_TREE) / "src";
}

// Each problem starts with a line break, so the list begins below the text that gtest prints
// first; an empty list gives an empty string.
std::string one_per_line(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += "\n  " + p;
  return out;
}

// Reads no source file. The include check leans on this one: reach() also ends on a table with a
// circle, but the folders in that circle could then include one another without a message.
TEST(layers, the_table_points_one_way) {
  const std::vector<std::string> problems = table_problems(project_rules());
  EXPECT_TRUE(problems.empty()) << one_per_line(problems);
}

TEST(layers, every_include_of_src_keeps_to_the_table) {
  const std::filesystem::path src = source_tree();
  ASSERT_TRUE(std::filesystem::is_regular_file(src / "program/program.h")) << src << " holds no source tree";
  const std::vector<std::string> problems = include_problems(src, project_rules());
  EXPECT_TRUE(problems.empty()) << one_per_line(problems);
}

TEST(layers, no_two_files_of_src_share_a_name) {
  const std::filesystem::path src = source_tree();
  ASSERT_TRUE(std::filesystem::is_regular_file(src / "program/program.h")) << src << " holds no source tree";
  const std::vector<std::string> problems = shared_name_problems(src, project_rules());
  EXPECT_TRUE(problems.empty()) << one_per_line(problems);
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The links of the libraries this build made (CMake writes them when it
// configures the build).
TEST(layers, every_library_links_only_what_its_row_builds_on) {
  const std::vector<library_links> libraries = parse_library_links(text_of(K1_LAYER_LINKS));
  ASSERT_FALSE(libraries.empty()) << K1_LAYER_LINKS << " names no library";
  const std::vector<std::string> problems = link_problems(libraries, project_rules());
  EXPECT_TRUE(problems.empty()) << one_per_line(problems);
}

TEST(layers, contributing_shows_the_table_of_the_code) {
  const std::filesystem::path page = source_tree().parent_path() / "CONTRIBUTING.md";
  const std::vector<table_row> rows = parse_markdown_layers(text_of(page));
  ASSERT_FALSE(rows.empty()) << page << " shows no layer table";
  const std::vector<std::string> problems = document_problems(rows, project_rules());
  EXPECT_TRUE(problems.empty()) << one_per_line(problems);
}

// A small tree planted with one fault at a time: the checks find it and
// name the file, the line, the include and the rule.
struct planted_case {
  // Becomes the last part of the gtest name, so it must be unique within its suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // from src/, with their text
  // Pieces of the messages, in the order the checks give them: include problems by sorted path and
  // then by line, shared names after those.
  std::vector<std::string> problems;                       // what each message must hold
};

class planted_tree : public ::testing::TestWithParam<planted_case> {
 protected:
  // The project's table without the exceptions of today's tree.
  static layer_rules rules() {
    // A copy, as project_rules() hands out one constant table for the whole run. The two lists are
    // emptied because an exception or shared name that a planted tree does not use would be
    // reported as no longer needed, adding a message to each case.
    layer_rules r = project_rules();
    r.header_exceptions.clear();
    r.shared_names.clear();
    return r;
  }
  // Plants the files of the current case, then joins the results of both checks. As the name check
  // runs on each tree as well, planted files need different names unless sharing one is the point
  // of the case.
  std::vector<std::string> problems_of(const layer_rules& r) {
    for (const auto& [path, text] : GetParam().files) dir.write("src/" + path, text);
    std::vector<std::string> found = include_problems(dir.path() / "src", r);
    const std::vector<std::string> shared = shared_name_problems(dir.path() / "src", r);
    found.insert(found.end(), shared.begin(), shared.end());
    return found;
  }
  // gtest builds a new fixture object for each case, so no planted file is carried over into the
  // next one.
  temp_dir dir;
};

TEST_P(planted_tree, shows_each_fault_once) {
  const std::vector<std::string> found = problems_of(rules());
  // Stops the test when the counts differ: a surplus message is a failure too, and the loop below
  // may index both lists with i only when they are equally long.
  ASSERT_EQ(found.size(), GetParam().problems.size()) << one_per_line(found);
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_NE(found[i].find(GetParam().problems[i]), std::string::npos) << found[i];
}

const planted_case planted_cases[] = {
    {.name = "an_include_going_up",
     .files = {{"screens/send_menu.h", "#pragma once\n"},
               {"shell/startup.cpp", "#include \"shell/startup.h\"\n\n#include \"screens/send_menu.h\"\n"},
               {"shell/startup.h", "#pragma once\n"}},
     .problems = {"src/shell/startup.cpp:3: #include \"screens/send_menu.h\" reaches screens/, but shell/ may "
                  "include only exchange/, kit/, mpu/, platform/bus/, platform/clock/, platform/environment/, "
                  "platform/files/, platform/input/, platform/links/, platform/machine/, platform/pc/, "
                  "platform/process/, platform/screen/, program/"}},
    {.name = "the_kit_reaching_the_driver",
     .files = {{"kit/frames.cpp", "  #  include \"mpu/mpu_driver.h\"\n"}, {"mpu/mpu_driver.h", ""}},
     .problems = {"src/kit/frames.cpp:1: #include \"mpu/mpu_driver.h\" reaches mpu/, but kit/ may include only "
                  "platform/bus/, platform/clock/, platform/environment/, platform/files/, platform/input/"}},
    {.name = "a_flow_reaching_the_terminal",
     .files = {{"screens/a.cpp", "#include \"platform/terminal/terminal_host.h\"\n"},
               {"platform/terminal/terminal_host.h", ""}},
     .problems = {"reaches platform/terminal/, but screens/ may include only"}},
    {.name = "posix_above_platform",
     .files = {{"exchange/wait.cpp", "#include <poll.h>\n#include <sys/time.h>\n#include <string>\n"}},
     .problems = {"src/exchange/wait.cpp:1: #include <poll.h> is a POSIX, curses or ALSA header: only platform/",
                  "src/exchange/wait.cpp:2: #include <sys/time.h> is a POSIX"}},
    {.name = "curses_outside_the_terminal",
     .files = {{"platform/screen/draw.cpp", "#include <ncursesw/curses.h>\n"},
               {"kit/w.cpp", "#include <curses.h>\n"},
               {"platform/terminal/host.cpp", "#include <curses.h>\n#include <term.h>\n"}},
     .problems = {"src/kit/w.cpp:1: #include <curses.h> is for platform/terminal/ alone, not kit/",
                  "src/platform/screen/draw.cpp:1: #include <ncursesw/curses.h> is for platform/terminal/ alone"}},
    {.name = "alsa_outside_the_links",
     .files = {{"platform/machine/m.cpp", "#include <alsa/asoundlib.h>\n"},
               {"platform/links/l.cpp", "#include <alsa/asoundlib.h>\n#include <unistd.h>\n"}},
     .problems = {"src/platform/machine/m.cpp:1: #include <alsa/asoundlib.h> is for platform/links/ alone"}},
    {.name = "sqlite_outside_the_library",
     .files = {{"exchange/store.cpp", "#include <sqlite3.h>\n"}, {"library/db.cpp", "#include <sqlite3.h>\n"}},
     .problems = {"src/exchange/store.cpp:1: #include <sqlite3.h> is for library/ alone, not exchange/"}},
    {.name = "the_library_reaching_a_flow",
     .files = {{"library/c.cpp", "#include \"program/program.h\"\n#include \"kit/k.h\"\n"},
               {"program/program.h", ""},
               {"kit/k.h", ""}},
     .problems = {"src/library/c.cpp:1: #include \"program/program.h\" reaches program/, but library/ may include only",
                  "src/library/c.cpp:2: #include \"kit/k.h\" reaches kit/"}},
    {.name = "an_include_not_written_from_src",
     .files = {{"exchange/a.cpp", "#include \"b.h\"\n"}, {"exchange/b.h", ""}},
     .problems = {"src/exchange/a.cpp:1: #include \"b.h\" names no file as seen from src/"}},
    {.name = "a_header_of_src_in_angle_brackets",
     .files = {{"shell/a.cpp", "#include <screens/b.h>\n"}, {"screens/b.h", ""}},
     .problems = {"src/shell/a.cpp:1: #include <screens/b.h> is a header of src/: write it in quotes"}},
    {.name = "a_folder_without_a_row",
     .files = {{"widgets/a.cpp", "#include \"kit/k.h\"\n"}, {"widgets/b.h", ""}, {"kit/k.h", ""}},
     .problems = {"src/widgets/ has no row in the layer table"}},
    {.name = "two_files_of_one_name",
     .files = {{"listing/directory_listing.cpp", ""}, {"platform/files/directory_listing.cpp", ""}},
     .problems = {"directory_listing.cpp is the name of src/listing/directory_listing.cpp and "
                  "src/platform/files/directory_listing.cpp"}},
    {.name = "main_and_the_platform_may",
     .files = {{"main.cpp", "#include <unistd.h>\n#include \"screens/a.h\"\n#include \"platform/terminal/t.h\"\n"},
               {"screens/a.h", ""},
               {"platform/terminal/t.h", ""},
               {"platform/files/f.cpp", "#include <dirent.h>\n#include <sys/stat.h>\n"},
               {"listing/d.cpp", "#include \"screens/a.h\"\n#include \"program/flow_entries.h\"\n"},
               {"program/flow_entries.h", "#include \"program/program.h\"\n"},
               {"program/program.h", "#include \"kit/k.h\"\n#include \"mpu/m.h\"\n"},
               {"library/db.cpp", "#include <sqlite3.h>\n"},
               {"kit/k.h", ""},
               {"mpu/m.h", "#include \"platform/bus/b.h\"\n"},
               {"platform/bus/b.h", "#include \"platform/links/l.h\"\n"},
               {"platform/links/l.h", ""}},
     .problems = {}},
};

INSTANTIATE_TEST_SUITE_P(cases, planted_tree, ::testing::ValuesIn(planted_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A suite of its own, because a TEST_P added to planted_tree would also run with each of the
// planted_cases.
class planted_exceptions : public planted_tree {};

// An exception or a shared name the tree no longer needs is reported, so
// that the table never allows more than the tree uses.
TEST_P(planted_exceptions, that_are_no_longer_needed_are_reported) {
  layer_rules r = rules();
  // Matched on file and header together. cli/ lies outside platform/, so <unistd.h> in this file
  // would be reported without the exception.
  r.header_exceptions = {{.file = "cli/output.cpp", .header = "unistd.h", .why = "planted"}};
  r.shared_names = {"json_text.cpp"};
  const std::vector<std::string> found = problems_of(r);
  ASSERT_EQ(found.size(), GetParam().problems.size()) << one_per_line(found);
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_NE(found[i].find(GetParam().problems[i]), std::string::npos) << found[i];
}

// Both rules planted above apply to both cases, so each tree has to answer for the two of them. In
// the second, <cstdio> leaves the exception unused and json_text.cpp occurs once, below the two
// that sharing takes, hence two messages.
INSTANTIATE_TEST_SUITE_P(
    cases, planted_exceptions,
    ::testing::Values(planted_case{.name = "still_needed",
                                   .files = {{"cli/output.cpp", "#include <unistd.h>\n"},
                                             {"cli/json_text.cpp", ""},
                                             {"library/json_text.cpp", ""}},
                                   .problems = {}},
                      planted_case{
                          .name = "no_longer_needed",
                          .files = {{"cli/output.cpp", "#include <cstdio>\n"}, {"cli/json_text.cpp", ""}},
                          .problems = {"src/cli/output.cpp no longer includes <unistd.h>: take its exception out",
                                       "json_text.cpp is no longer shared: take it out of the allowed shared names"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The links of a sound build, every row's library linking what the row
// builds on and the outside libraries its folder owns, with one fault
// planted at a time.
struct planted_links {
  const char* name;
  std::string added;    // lines "k1_x: k1_y" read after the sound ones
  std::string dropped;  // a library the build leaves out
  std::vector<std::string> problems;
};

class planted_link_lines : public ::testing::TestWithParam<planted_links> {
 protected:
  static std::string sound_links(const layer_rules& r, const std::string& dropped) {
    std::string text;
    for (const layer& l : r.layers) {
      if (library_of(l.folder) == dropped) continue;
      text += library_of(l.folder) + ":";
      for (std::string_view below : l.builds_on) text += " " + library_of(below);
      for (const auto& owner : r.owned) {
        if (owner.folder != l.folder) continue;
        for (std::string_view lib : owner.libraries) text += " " + std::string(lib);
      }
      text += "\n";
    }
    return text;
  }
};

TEST_P(planted_link_lines, show_each_fault_once) {
  const layer_rules& r = project_rules();
  const std::vector<std::string> found =
      link_problems(parse_library_links(sound_links(r, GetParam().dropped) + GetParam().added), r);
  ASSERT_EQ(found.size(), GetParam().problems.size()) << one_per_line(found);
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_NE(found[i].find(GetParam().problems[i]), std::string::npos) << found[i];
}

const planted_links planted_link_cases[] = {
    {.name = "sound", .added = "", .dropped = "", .problems = {}},
    {.name = "the_exchange_linking_a_flow",
     .added = "k1_exchange: k1_mpu k1_screens\n",
     .dropped = "",
     .problems = {"k1_exchange links k1_screens, but exchange/ builds only on mpu/, platform/machine/: it may link "
                  "k1_mpu, k1_platform_machine"}},
    {.name = "the_library_linking_the_kit_by_its_private_line",
     .added = "k1_library: k1_kit\n",
     .dropped = "",
     .problems = {"k1_library links k1_kit, but library/ builds only on exchange/, platform/text/"}},
    {.name = "a_link_reaching_past_the_row_below",
     .added = "k1_cli: k1_platform_files\n",
     .dropped = "",
     .problems = {"k1_cli links k1_platform_files, but cli/ builds only on"}},
    {.name = "sqlite_linked_outside_the_library",
     .added = "k1_exchange: PkgConfig::SQLITE3\n",
     .dropped = "",
     .problems = {"k1_exchange links PkgConfig::SQLITE3, which is for library/ alone"}},
    {.name = "an_outside_library_no_folder_owns",
     .added = "k1_kit: Threads::Threads\n",
     .dropped = "",
     .problems = {"k1_kit links Threads::Threads, a library the layer table gives to no folder"}},
    {.name = "a_library_without_a_row",
     .added = "k1_widgets: k1_kit\n",
     .dropped = "",
     .problems = {"k1_widgets is the library of no row of the layer table"}},
    {.name = "a_row_without_a_library",
     .added = "",
     .dropped = "k1_mpu",
     .problems = {"mpu/ has a row in the layer table but no library k1_mpu"}},
};

INSTANTIATE_TEST_SUITE_P(cases, planted_link_lines, ::testing::ValuesIn(planted_link_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A document's table against a small code table: a/ on b/; b/ and c/ on
// nothing.
struct planted_document {
  const char* name;
  std::string markdown;
  std::vector<std::string> problems;
};

class planted_documents : public ::testing::TestWithParam<planted_document> {};

TEST_P(planted_documents, show_each_difference_once) {
  layer_rules r;
  r.layers = {{.folder = "a", .builds_on = {"b"}}, {.folder = "b", .builds_on = {}}, {.folder = "c", .builds_on = {}}};
  const std::vector<std::string> found = document_problems(parse_markdown_layers(GetParam().markdown), r);
  ASSERT_EQ(found.size(), GetParam().problems.size()) << one_per_line(found);
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_NE(found[i].find(GetParam().problems[i]), std::string::npos) << found[i];
}

const std::string table_head = "## Layers\n\nText.\n\n| folder | holds | builds on |\n|---|---|---|\n";

const planted_document planted_document_cases[] = {
    {.name = "alike",
     .markdown = table_head + "| `a/` | the `x/` things | `b/` (why) |\n| `b/`, `c` | y | nothing |\n\n## Tests\n\n"
                              "| `d/` | a table of another section | `a/` |\n",
     .problems = {}},
    {.name = "a_row_building_on_more",
     .markdown = table_head + "| `a/` | x | `b/`, `c/` |\n| `b/`, `c/` | y | nothing |\n",
     .problems = {"the document says a/ builds on b/, c/, the code's table on b/"}},
    {.name = "a_row_building_on_nothing_in_the_document",
     .markdown = table_head + "| `a/` | x | nothing |\n| `b/`, `c/` | y | nothing |\n",
     .problems = {"the document says a/ builds on nothing outside itself, the code's table on b/"}},
    {.name = "a_row_left_out",
     .markdown = table_head + "| `a/` | x | `b/` |\n| `b/` | y | nothing |\n",
     .problems = {"c/ has a row in the code's table but none in the document's"}},
    {.name = "a_row_the_code_lacks",
     .markdown = table_head + "| `a/` | x | `b/` |\n| `b/`, `c/`, `d/` | y | nothing |\n",
     .problems = {"d/ has a row in the document's table but none in the code's"}},
    {.name = "a_folder_shown_twice",
     .markdown = table_head + "| `a/` | x | `b/` |\n| `b/`, `c/` | y | nothing |\n| `c/` | z | nothing |\n",
     .problems = {"c/ has two rows in the document's table"}},
};

INSTANTIATE_TEST_SUITE_P(cases, planted_documents, ::testing::ValuesIn(planted_document_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace k1::testing
