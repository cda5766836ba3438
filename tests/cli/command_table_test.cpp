// What every row of the command table answers alike: -V, the short forms
// of its options, `help`, and output that cannot be written.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/near_names.h"
#include "cli_fixture.h"
#include "support/data_home.h"
#include "support/patch_banks.h"

namespace k1 {
namespace {

using testing::command_result;
using words = std::vector<std::string>;

// Every command of the table as typed, the library's under "library".
std::vector<words> every_command() {
  std::vector<words> all;
  for (const subcommand& s : subcommands()) {
    all.push_back({std::string(s.name)});
    if (s.commands == nullptr) continue;
    for (const subcommand& inner : *s.commands) all.push_back({std::string(s.name), std::string(inner.name)});
  }
  return all;
}

std::string shown(const words& w) {
  std::string text;
  for (const std::string& word : w) text += (text.empty() ? "" : " ") + word;
  return text;
}

struct command_table : testing::cli_fixture {
  command_result run_with(words w, const std::vector<std::string>& more) {
    w.insert(w.end(), more.begin(), more.end());
    return run(w);
  }
};

TEST_F(command_table, every_command_prints_the_version_after_minus_v_whatever_else_is_wrong) {
  for (const words& command : every_command()) {
    for (const words& more : std::vector<words>{{"-V"}, {"--version"}, {"--bad", "--version"}}) {
      const command_result r = run_with(command, more);
      EXPECT_EQ(r.status, 0) << shown(command) << " " << shown(more);
      EXPECT_EQ(r.out, texts.version) << shown(command) << " " << shown(more);
      EXPECT_EQ(r.err, "") << shown(command) << " " << shown(more);
    }
    // Help still wins.
    const command_result both = run_with(command, {"-V", "-h"});
    EXPECT_EQ(both.out.rfind("Usage: k1tonquill " + shown(command), 0), 0u) << shown(command);
  }
}

// "-f, --force" stands in the help of every command whose rule gives the
// option a short form.
TEST_F(command_table, the_help_of_every_command_shows_each_short_form_beside_its_long_one) {
  for (const subcommand& s : subcommands()) {
    std::vector<std::pair<const subcommand*, std::string_view>> rows = {{&s, {}}};
    if (s.commands != nullptr) {
      for (const subcommand& inner : *s.commands) rows.emplace_back(&inner, s.name);
    }
    for (const auto& [row, parent] : rows) {
      const std::string help = subcommand_help(*row, parent);
      for (const option_rule& o : row->arguments.options) {
        if (o.short_name == 0) continue;
        const std::string both = std::string{'-', o.short_name} + ", " + std::string(o.name);
        EXPECT_NE(help.find(both), std::string::npos) << row->name << ": " << both;
      }
    }
  }
}

struct short_form_case {
  const char* what;
  words long_form;
  words short_form;
};

void PrintTo(const short_form_case& c, std::ostream* os) { *os << c.what; }

struct short_forms : command_table, ::testing::WithParamInterface<short_form_case> {
  void SetUp() override {
    write("bank.K1", testing::bank_file_of(0, 0x00, testing::named_records("Single", patch_kind::single, 1)));
    write("out.syx", {0xF0, 0xF7});
    std::filesystem::create_directory(dir.path() / "folder");
    write("folder/in.K1", testing::bank_file_of(0, 0x40, testing::named_records("Multi", patch_kind::multi, 9)));
  }
  std::string catalogue() const { return "--library=" + (dir.path() / "cat.sqlite").string(); }
  words with_catalogue(words w) const {
    for (std::string& word : w) {
      if (word == "CAT") word = catalogue();
      if (word == "FOLDER") word = (dir.path() / "folder").string();
    }
    return w;
  }
};

// Each form runs in a directory of its own making: the same files, the
// same answer.
TEST_P(short_forms, do_what_the_long_forms_do) {
  const command_result by_long = run(with_catalogue(GetParam().long_form));
  const std::vector<uint8_t> written_by_long = read("out.syx");
  SetUp();
  std::filesystem::remove(dir.path() / "cat.sqlite");
  write("out.syx", {0xF0, 0xF7});
  const command_result by_short = run(with_catalogue(GetParam().short_form));
  EXPECT_EQ(by_long.status, 0) << by_long.err;
  EXPECT_EQ(by_short.status, 0) << by_short.err;
  EXPECT_EQ(by_short.out, by_long.out);
  EXPECT_EQ(by_short.err, by_long.err);
  EXPECT_EQ(read("out.syx"), written_by_long);
}

INSTANTIATE_TEST_SUITE_P(
    options, short_forms,
    ::testing::Values(
        short_form_case{"json", {"info", "--json", "bank.K1"}, {"info", "-j", "bank.K1"}},
        short_form_case{"force", {"export", "bank.K1", "out.syx", "--force"}, {"export", "-f", "bank.K1", "out.syx"}},
        short_form_case{"force and quiet clustered",
                        {"receive", "single-I", "out.syx", "--force", "--quiet", "--emulate"},
                        {"receive", "-fq", "single-I", "out.syx", "--emulate"}},
        short_form_case{"quiet and force one by one",
                        {"receive", "single-i", "out.syx", "--quiet", "--force", "--emulate"},
                        {"receive", "-q", "single-i", "out.syx", "-f", "--emulate"}},
        short_form_case{
            "recursive", {"library", "CAT", "add", "--recursive", "FOLDER"}, {"library", "CAT", "add", "-r", "FOLDER"}},
        short_form_case{"json of the library", {"library", "CAT", "list", "--json"}, {"library", "CAT", "list", "-j"}},
        short_form_case{"json of the journal", {"undo", "--list", "--json", "CAT"}, {"undo", "--list", "-j", "CAT"}}),
    [](const ::testing::TestParamInfo<short_form_case>& param) {
      std::string name;
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(command_table, a_short_form_a_command_does_not_take_is_a_usage_error) {
  write("bank.K1", testing::bank_file_of(0, 0x00, testing::named_records("Single", patch_kind::single, 1)));
  struct refused {
    words typed;
    std::string line;
  };
  for (const refused& r : std::vector<refused>{
           {{"info", "-x", "bank.K1"}, "k1tonquill: info: unknown option -x (see k1tonquill info --help)\n"},
           {{"info", "-jx", "bank.K1"}, "k1tonquill: info: unknown option -x (see k1tonquill info --help)\n"},
           {{"info", "-f", "bank.K1"}, "k1tonquill: info: unknown option -f (see k1tonquill info --help)\n"},
           {{"rename", "-q", "bank.K1", "A-1", "X"},
            "k1tonquill: rename: unknown option -q (see k1tonquill rename --help)\n"},
           {{"export", "-F", "bank.K1", "x.syx"},
            "k1tonquill: export: unknown option -F (see k1tonquill export --help)\n"},
       }) {
    const command_result result = run(r.typed);
    EXPECT_EQ(result.status, 2) << shown(r.typed);
    EXPECT_EQ(result.out, "") << shown(r.typed);
    EXPECT_EQ(result.err, r.line);
  }
}

TEST_F(command_table, help_prints_the_programs_help_or_that_of_one_command) {
  EXPECT_EQ(run({"help"}).out, texts.help);
  EXPECT_EQ(run({"help"}).status, 0);
  for (const words& command : every_command()) {
    words asked = {"help"};
    asked.insert(asked.end(), command.begin(), command.end());
    words own = command;
    own.push_back("--help");
    const command_result r = run(asked);
    EXPECT_EQ(r.status, 0) << shown(asked);
    EXPECT_EQ(r.out, run(own).out) << shown(asked);
    EXPECT_EQ(r.out.rfind("Usage: k1tonquill " + shown(command), 0), 0u) << shown(asked);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(command_table, help_for_what_is_not_a_command_is_a_usage_error_with_the_nearest_commands) {
  struct refused {
    words typed;
    std::string line;
  };
  for (const refused& r : std::vector<refused>{
           {{"help", "nosuch"}, "k1tonquill: 'nosuch' is not a command (see k1tonquill help)\n"},
           {{"help", "recieve"},
            "k1tonquill: 'recieve' is not a command; did you mean 'receive'? (see k1tonquill help)\n"},
           // No full screen behind help: a word beginning with s is caught.
           {{"help", "sned"}, "k1tonquill: 'sned' is not a command; did you mean 'send'? (see k1tonquill help)\n"},
           {{"help", "indo"},
            "k1tonquill: 'indo' is not a command; did you mean 'info' or 'undo'? (see k1tonquill help)\n"},
           {{"help", "library", "ad"},
            "k1tonquill: 'library ad' is not a command; did you mean 'library add'? (see k1tonquill help library)\n"},
           {{"help", "library", "nosuch"},
            "k1tonquill: 'library nosuch' is not a command (see k1tonquill help library)\n"},
           {{"help", "info", "bank.K1"},
            "k1tonquill: help: unexpected argument \"bank.K1\" (see k1tonquill help --help)\n"},
           {{"help", "library", "add", "x"},
            "k1tonquill: help: unexpected argument \"x\" (see k1tonquill help --help)\n"},
           {{"library", "ad"},
            "k1tonquill: library: unknown library command ad; did you mean 'add'? (see k1tonquill library --help)\n"},
       }) {
    const command_result result = run(r.typed);
    EXPECT_EQ(result.status, 2) << shown(r.typed);
    EXPECT_EQ(result.out, "") << shown(r.typed);
    EXPECT_EQ(result.err, r.line);
  }
}

// Output that cannot be written ends every command with its failure
// status, quietly: each case first runs where standard output takes all,
// to show it prints there, then where it takes nothing. export, import,
// rename, copy, swap, fetch and a plain receive print nothing but their
// help and version (the table above and below).
struct output_case {
  const char* what;
  std::vector<words> before;  // run first, each ending with 0
  words typed;
  int status_when_written = 0;
};

void PrintTo(const output_case& c, std::ostream* os) { *os << c.what; }

struct scene {
  testing::temp_dir dir;
  // The default catalogue, where a --force save journals: the test's own.
  testing::temp_dir data_home;
  testing::scoped_data_home data_home_set{data_home.path()};
  file_system files{dir.path()};
  virtual_clock time;
  testing::headless_host waits{time};

  scene() {
    dir.write("bank.K1", testing::bank_file_of(0, 0x00, testing::named_records("Single", patch_kind::single, 1)));
    dir.write("other.K1", testing::bank_file_of(0, 0x00, testing::named_records("Other", patch_kind::single, 1)));
  }
  words placed(words w) const {
    for (std::string& word : w) {
      if (word == "CAT") word = "--library=" + (dir.path() / "cat.sqlite").string();
      // The library keeps a file by its whole path.
      if (word == "BANK") word = (dir.path() / "bank.K1").string();
    }
    return w;
  }
  command_result run(const words& typed, size_t room) {
    const words w = placed(typed);
    testing::captured_output out;
    out.room = room;
    testing::captured_output err;
    command_context c{files, out, err};
    c.time = &time;
    c.waits = &waits;
    c.texts = {"Usage: k1tonquill (the program's help)\n", "k1tonquill (its version)\n"};
    const int status = run_subcommand(*find_subcommand(w.at(0)), std::span<const std::string>(w).subspan(1), c);
    return {status, out.text, err.text};
  }
};

class output_failures : public ::testing::TestWithParam<output_case> {};

TEST_P(output_failures, end_the_command_with_its_failure_status_and_nothing_on_stderr) {
  const output_case& c = GetParam();
  const subcommand* s = find_subcommand(c.typed.at(0));
  ASSERT_NE(s, nullptr);
  for (const size_t room : {std::string::npos, size_t(0)}) {
    scene here;
    for (const words& first : c.before) ASSERT_EQ(here.run(first, std::string::npos).status, 0) << shown(first);
    const command_result r = here.run(c.typed, room);
    if (room == 0) {
      EXPECT_EQ(r.status, s->failure_status);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, c.status_when_written) << r.err;
      EXPECT_NE(r.out, "");
    }
  }
}

std::vector<output_case> output_cases() {
  const words put = {"put", "bank.K1", "B-4", "--to", "I:C-1", "--emulate", "CAT"};
  const words add = {"library", "CAT", "add", "BANK"};
  words build = {"library", "CAT", "build", "new.K1"};
  for (int id = 1; id <= 32; ++id) build.push_back(std::to_string(id));
  std::vector<output_case> all = {
      {"help", {}, {"help"}},
      {"help of a command", {}, {"help", "receive"}},
      {"info", {}, {"info", "bank.K1"}},
      {"info as JSON", {}, {"info", "-j", "bank.K1"}},
      {"diff", {}, {"diff", "bank.K1", "other.K1"}, 1},
      {"receive into the library", {}, {"receive", "single-I", "new.K1", "--emulate", "CAT"}},
      {"send", {}, {"send", "bank.K1", "--emulate"}},
      {"put", {}, put},
      {"audition", {}, {"audition", "bank.K1", "B-4", "--emulate", "CAT"}},
      {"undo", {put}, {"undo", "--force", "--emulate", "CAT"}},
      {"undo's list", {put}, {"undo", "--list", "CAT"}},
      {"library add", {}, add},
      {"library list", {add}, {"library", "CAT", "list"}},
      {"library list as JSON", {add}, {"library", "CAT", "list", "--json"}},
      {"library build", {add}, build},
      {"library remove", {add}, {"library", "CAT", "remove", "7"}},
      {"library forget", {add}, {"library", "CAT", "forget", "BANK"}},
  };
  static std::vector<std::string> names;
  names.reserve(64);
  for (const words& command : every_command()) {
    for (const char* flag : {"--help", "-V"}) {
      words typed = command;
      typed.push_back(flag);
      names.push_back(shown(typed));
      all.push_back({names.back().c_str(), {}, typed});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(every_command, output_failures, ::testing::ValuesIn(output_cases()),
                         [](const ::testing::TestParamInfo<output_case>& param) {
                           std::string name;
                           for (const char c : std::string(param.param.what)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(near_names, count_an_edit_for_each_letter_put_in_left_out_changed_or_swapped_with_its_neighbour) {
  struct pair {
    const char* a;
    const char* b;
    size_t edits;
  };
  for (const pair& p :
       {pair{"recieve", "receive", 1}, pair{"ifno", "info", 1}, pair{"libary", "library", 1}, pair{"info", "undo", 2},
        pair{"kitten", "sitting", 3}, pair{"", "help", 4}, pair{"help", "help", 0}, pair{"ca", "abc", 3}}) {
    EXPECT_EQ(edit_distance(p.a, p.b), p.edits) << p.a << " " << p.b;
    EXPECT_EQ(edit_distance(p.b, p.a), p.edits) << p.b << " " << p.a;
  }
  const std::vector<std::string> names = {"undo", "info", "put", "export", "import"};
  EXPECT_EQ(nearest_names("indo", names), (std::vector<std::string>{"info", "undo"}));
  EXPECT_EQ(nearest_names("port", names), (std::vector<std::string>{"export", "import", "put"}));
  EXPECT_EQ(nearest_names("info", names), std::vector<std::string>{});
  EXPECT_EQ(nearest_names("infoxyz", names), std::vector<std::string>{});
  EXPECT_EQ(quoted_choice({"a"}), "'a'");
  EXPECT_EQ(quoted_choice({"a", "b"}), "'a' or 'b'");
  EXPECT_EQ(quoted_choice({"a", "b", "c"}), "'a', 'b' or 'c'");
}

}  // namespace
}  // namespace k1
