// How a subcommand's words split into options and positional arguments.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace k1 {
namespace {

// Covers the three kinds of option: --force is a plain flag, --to takes its value after "=" or
// from the next word, and --library takes one only after "=". The positional names are the ones
// the error texts quote.
const argument_rules two_files = {{"FILE", "OUT.syx"}, {{"--force"}, {"--to", true}, {"--library", true, true}}};

// One row of the table. With `error` set, `positionals` and `options` are not compared, so those
// rows leave them empty.
struct parse_case {
  const char* what;
  std::vector<std::string> words;
  std::vector<std::string> positionals;
  // An option given without a value is expected with an empty string, just like "--to=".
  std::vector<std::pair<std::string, std::string>> options;
  bool help;
  std::string error;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// parse_case. A failure then shows the description instead of raw bytes.
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.what; }

class parse_cases : public ::testing::TestWithParam<parse_case> {};

TEST_P(parse_cases, split_as_typed) {
  const parse_case& c = GetParam();
  const parsed_arguments p = parse_arguments(c.words, two_files);
  EXPECT_EQ(p.error, c.error);
  // Checked before the early return because help and an error can come together: "--help" alone
  // sets help and still reports the missing FILE.
  EXPECT_EQ(p.help, c.help);
  if (!c.error.empty()) return;
  EXPECT_EQ(p.positionals, c.positionals);
  // Equal sizes, with every expected name found below, rule out an extra option.
  EXPECT_EQ(p.options.size(), c.options.size());
  for (const auto& [name, value] : c.options) {
    // ASSERT ends the test here, since at() would throw for a missing name.
    ASSERT_TRUE(p.has(name)) << name;
    EXPECT_EQ(p.options.at(name), value) << name;
  }
}

// Some rows hold two problems to fix which one is told: "--bad", "a" also lacks its second file,
// yet the unknown option is reported.
INSTANTIATE_TEST_SUITE_P(
    words, parse_cases,
    ::testing::Values(
        parse_case{"names kept exactly", {"bank.k1", "Out.SYX"}, {"bank.k1", "Out.SYX"}, {}, false, ""},
        parse_case{"options anywhere",
                   {"--force", "a", "--to", "multi", "b"},
                   {"a", "b"},
                   {{"--force", ""}, {"--to", "multi"}},
                   false,
                   ""},
        parse_case{"a value after =", {"a", "b", "--to=single-i"}, {"a", "b"}, {{"--to", "single-i"}}, false, ""},
        parse_case{"an empty value after =", {"a", "b", "--to="}, {"a", "b"}, {{"--to", ""}}, false, ""},
        parse_case{"dash names after --", {"--", "-a", "--force"}, {"-a", "--force"}, {}, false, ""},
        parse_case{"a lone dash is a name", {"-", "b"}, {"-", "b"}, {}, false, ""},
        parse_case{"help wins over a missing file", {"--help"}, {}, {}, true, "FILE is missing"},
        parse_case{"-h after the files", {"a", "b", "-h"}, {"a", "b"}, {}, true, ""},
        parse_case{"a missing second file", {"a"}, {}, {}, false, "OUT.syx is missing"},
        parse_case{"one file too many", {"a", "b", "c"}, {}, {}, false, "unexpected argument \"c\""},
        parse_case{"an unknown option", {"a", "b", "--json"}, {}, {}, false, "unknown option --json"},
        parse_case{"a single-dash option", {"a", "b", "-f"}, {}, {}, false, "unknown option -f"},
        parse_case{"a value for a flag", {"a", "b", "--force=yes"}, {}, {}, false, "--force takes no value"},
        parse_case{"a value missing at the end", {"a", "b", "--to"}, {}, {}, false, "--to needs a value"},
        parse_case{"the first problem is told", {"--bad", "a"}, {}, {}, false, "unknown option --bad"},
        parse_case{"upper case is another option", {"a", "b", "--FORCE"}, {}, {}, false, "unknown option --FORCE"},
        // An option whose value comes only after "=": alone it leaves the
        // next word a positional, as `receive all --library FILE` needs.
        parse_case{"a value only after = : alone", {"a", "--library", "b"}, {"a", "b"}, {{"--library", ""}}, false, ""},
        parse_case{"a value only after = : given",
                   {"--library=cat.sqlite", "a", "b"},
                   {"a", "b"},
                   {{"--library", "cat.sqlite"}},
                   false,
                   ""},
        parse_case{
            "a value only after = : last word", {"a", "b", "--library"}, {"a", "b"}, {{"--library", ""}}, false, ""}),
    [](const ::testing::TestParamInfo<parse_case>& param) {
      // Test names may hold only letters, digits and underscores, so "-h after the files" becomes
      // "_h_after_the_files". They must also be unique: two descriptions that differ only in
      // punctuation would clash.
      std::string name;
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Open-ended lists (`build OUT.K1 ID...`) and a command word that takes
// the words after it as they are (`library add --recursive DIR`).
const argument_rules out_and_ids = {{"OUT.K1", "ID"}, {{"--force"}, {"--library", true, false, "a catalogue"}}, true};
const argument_rules command_first = {{}, {{"--library", true}, {"--emulate", true, true}}, false, true};
// `put FILE [SLOT]`: the positionals from the second on may be left out.
const argument_rules file_and_slot = {.positionals = {"FILE", "SLOT"}, .options = {}, .optional_from = 1};

struct list_case {
  const char* what;
  const argument_rules* rules;
  std::vector<std::string> words;
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;
  std::string error;
};

void PrintTo(const list_case& c, std::ostream* os) { *os << c.what; }

class list_cases : public ::testing::TestWithParam<list_case> {};

TEST_P(list_cases, split_as_typed) {
  const list_case& c = GetParam();
  const parsed_arguments p = parse_arguments(c.words, *c.rules);
  EXPECT_EQ(p.error, c.error);
  if (!c.error.empty()) return;
  EXPECT_EQ(p.positionals, c.positionals);
  EXPECT_EQ(p.options.size(), c.options.size());
  for (const auto& [name, value] : c.options) {
    ASSERT_TRUE(p.has(name)) << name;
    EXPECT_EQ(p.options.at(name), value) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    lists, list_cases,
    ::testing::Values(
        list_case{"one of the list", &out_and_ids, {"OUT.K1", "7"}, {"OUT.K1", "7"}, {}, ""},
        list_case{"many, options between them",
                  &out_and_ids,
                  {"OUT.K1", "1", "--force", "2", "3"},
                  {"OUT.K1", "1", "2", "3"},
                  {{"--force", ""}},
                  ""},
        list_case{"dash names after --",
                  &out_and_ids,
                  {"OUT.K1", "--", "-1", "--force"},
                  {"OUT.K1", "-1", "--force"},
                  {},
                  ""},
        list_case{"the list is never empty", &out_and_ids, {"OUT.K1", "--force"}, {}, {}, "ID is missing"},
        list_case{"nor what comes before it", &out_and_ids, {}, {}, {}, "OUT.K1 is missing"},
        list_case{
            "a missing value named", &out_and_ids, {"OUT.K1", "1", "--library"}, {}, {}, "--library needs a catalogue"},
        list_case{
            "an unknown option in the list", &out_and_ids, {"OUT.K1", "1", "-x", "2"}, {}, {}, "unknown option -x"},
        list_case{"the command word and its words as they are",
                  &command_first,
                  {"--library", "cat.sqlite", "add", "--recursive", "--library", "x", "--", "d"},
                  {"add", "--recursive", "--library", "x", "--", "d"},
                  {{"--library", "cat.sqlite"}},
                  ""},
        list_case{"no command word", &command_first, {"--emulate"}, {}, {{"--emulate", ""}}, ""},
        list_case{"options before the word are checked",
                  &command_first,
                  {"--recursive", "add", "x"},
                  {},
                  {},
                  "unknown option --recursive"},
        list_case{
            "a word after -- is the command word", &command_first, {"--", "--odd", "-h"}, {"--odd", "-h"}, {}, ""},
        list_case{"an optional one left out", &file_and_slot, {"a.syx"}, {"a.syx"}, {}, ""},
        list_case{"an optional one given", &file_and_slot, {"a.K1", "B-4"}, {"a.K1", "B-4"}, {}, ""},
        list_case{"the one before it still needed", &file_and_slot, {}, {}, {}, "FILE is missing"},
        list_case{"one past them", &file_and_slot, {"a", "b", "c"}, {}, {}, "unexpected argument \"c\""}),
    [](const ::testing::TestParamInfo<list_case>& param) {
      std::string name;
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace k1

namespace k1 {
namespace {

// Short forms are stored under the long name; a cluster is each letter in
// turn, one that takes a value taking the rest of its word or the next.
TEST(short_options, stand_for_their_long_forms_alone_or_clustered) {
  const argument_rules rules{
      .positionals = {"FILE"},
      .options = {force_option, quiet_option, json_option, {.name = "--to", .takes_value = true, .short_name = 't'}}};
  struct short_case {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;
    bool version = false;
  };
  for (const short_case& c : {
           short_case{{"-f", "a"}, {{"--force", ""}}, ""},
           short_case{{"a", "-fqj"}, {{"--force", ""}, {"--quiet", ""}, {"--json", ""}}, ""},
           short_case{{"-q", "a", "-f"}, {{"--force", ""}, {"--quiet", ""}}, ""},
           short_case{{"-tmulti", "a"}, {{"--to", "multi"}}, ""},
           short_case{{"-ft", "multi", "a"}, {{"--force", ""}, {"--to", "multi"}}, ""},
           short_case{{"a", "-t"}, {}, "-t needs a value"},
           short_case{{"-fx", "a"}, {}, "unknown option -x"},
           short_case{{"-F", "a"}, {}, "unknown option -F"},
           short_case{{"-r", "a"}, {}, "unknown option -r"},
           short_case{{"a", "-V"}, {}, "", true},
           short_case{{"-fV"}, {{"--force", ""}}, "FILE is missing", true},
           short_case{{"a", "--version"}, {}, "", true},
           short_case{{"--", "-f"}, {}, ""},
       }) {
    const parsed_arguments p = parse_arguments(c.words, rules);
    std::string typed;
    for (const std::string& w : c.words) typed += w + " ";
    EXPECT_EQ(p.error, c.error) << typed;
    EXPECT_EQ(p.version, c.version) << typed;
    if (!c.error.empty() && !c.version) continue;
    EXPECT_EQ(p.options.size(), c.options.size()) << typed;
    for (const auto& [name, value] : c.options) {
      ASSERT_TRUE(p.has(name)) << typed << name;
      EXPECT_EQ(p.options.at(name), value) << typed << name;
    }
  }
  EXPECT_EQ(parse_arguments(std::vector<std::string>{"--", "-f"}, rules).positionals, std::vector<std::string>{"-f"});
}

}  // namespace
}  // namespace k1
