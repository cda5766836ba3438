#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/program_options.h"
#include "shell/startup.h"

namespace k1 {
namespace {

struct split_case {
  const char* text;
  std::vector<std::string> words;
};

class command_line_split : public ::testing::TestWithParam<split_case> {};

TEST_P(command_line_split, yields_the_words_in_order) {
  const split_case& c = GetParam();
  // Words are numbered from 1, so nine of them fill entries 1 to 9. Entry 10 is there to show that
  // a tenth word is not stored.
  std::vector<std::string> words(11);
  // Starts at a value no split yields, so that a count left untouched fails even for the empty
  // line.
  int16_t count = -1;
  parse_command_line(c.text, count, words, 9);
  ASSERT_EQ(count, int16_t(c.words.size()));
  for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(words[i + 1], c.words[i]) << "word " << i + 1;
  // The entries after the last word must be empty, since callers may look at a word without asking
  // the count first.
  for (size_t i = c.words.size() + 1; i < words.size(); ++i) EXPECT_EQ(words[i], "") << "entry " << i;
}

// Blanks and tabs both separate, in runs of whatever length. The line with eleven words keeps S to
// 9, and the last case shows that a ninth word followed by blanks is still taken whole.
INSTANTIATE_TEST_SUITE_P(
    cases, command_line_split,
    ::testing::Values(split_case{"", {}}, split_case{"   \t  ", {}}, split_case{"S", {"S"}},
                      split_case{"S A.K1 B.K1", {"S", "A.K1", "B.K1"}},
                      split_case{"  S  \t\tA.K1\t B.K1   ", {"S", "A.K1", "B.K1"}},
                      split_case{"/S A.K1", {"/S", "A.K1"}},
                      // A tenth word and everything after it are ignored.
                      split_case{"S 2 3 4 5 6 7 8 9 10 11", {"S", "2", "3", "4", "5", "6", "7", "8", "9"}},
                      split_case{"S 2 3 4 5 6 7 8 NINTH\t  ", {"S", "2", "3", "4", "5", "6", "7", "8", "NINTH"}}));

// Uses one list twice: the shorter A must replace LONGNAME.K1 completely, with no characters left
// from the first split.
TEST(command_line_split, second_split_replaces_the_words_of_the_first) {
  std::vector<std::string> words(11);
  int16_t count = 0;
  parse_command_line("S LONGNAME.K1", count, words, 9);
  parse_command_line("S A", count, words, 9);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(words[2], "A");
}

// Leading blanks here are spaces: a leading tab stays, though the split would treat it as a
// separator.
TEST(command_line_text, is_upper_cased_without_leading_blanks_and_cut_at_cr_or_nul) {
  EXPECT_EQ(normalise_command_line_text("   s piano.k1"), "S PIANO.K1");
  EXPECT_EQ(normalise_command_line_text("s a.k1\rjunk"), "S A.K1");
  // The length of 5 is needed, because a string built from the bare literal would stop at the NUL
  // and leave nothing to cut.
  EXPECT_EQ(normalise_command_line_text(std::string("s a\0b", 5)), "S A");
  // Only a to z change: digits, punctuation and other bytes stay.
  EXPECT_EQ(normalise_command_line_text("\tx-1_\xe9.k1"), "\tX-1_\xe9.K1");
  EXPECT_EQ(normalise_command_line_text("    "), "");
}

struct options_case {
  std::vector<std::string> arguments;
  midi_choice midi;
  // Compared with the port when midi is port, and otherwise with the emulation options, which must
  // be empty for the automatic choice.
  std::string port_or_options;
  std::vector<std::string> words;
};

class program_options_parse : public ::testing::TestWithParam<options_case> {};

TEST_P(program_options_parse, takes_options_out_of_the_words) {
  const options_case& c = GetParam();
  const program_options o = parse_program_options(c.arguments);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.midi, c.midi);
  EXPECT_EQ(c.midi == midi_choice::port ? o.port : o.emulate_options, c.port_or_options);
  EXPECT_EQ(o.words, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    cases, program_options_parse,
    ::testing::Values(options_case{{}, midi_choice::automatic, "", {}},
                      options_case{{"--emulate", "s", "a.k1"}, midi_choice::emulate, "", {"s", "a.k1"}},
                      options_case{
                          {"S", "--emulate=silent,irq=5", "a.k1"}, midi_choice::emulate, "silent,irq=5", {"S", "a.k1"}},
                      options_case{{"--midi", "hw:1,0,0", "S"}, midi_choice::port, "hw:1,0,0", {"S"}},
                      options_case{{"--midi=/dev/ttyS0"}, midi_choice::port, "/dev/ttyS0", {}},
                      options_case{{"S", "my bank.k1"}, midi_choice::automatic, "", {"S", "my bank.k1"}},
                      options_case{{"S", "-", "a.k1"}, midi_choice::automatic, "", {"S", "-", "a.k1"}},
                      // After "--" even a name that looks like an option is a word.
                      options_case{{"--emulate", "--", "S", "--help"}, midi_choice::emulate, "", {"S", "--help"}}));

TEST(program_options_parse, reports_unusable_arguments_in_one_line) {
  struct bad {
    std::vector<std::string> arguments;
    const char* names;
  };
  for (const bad& b : {bad{{"--midi"}, "--midi"}, bad{{"--midi="}, "--midi"}, bad{{"--frobnicate"}, "--frobnicate"},
                       bad{{"-x"}, "-x"}, bad{{"S", "-hV"}, "-hV"}, bad{{"--emulate", "--midi", "x"}, "--midi"}}) {
    const program_options o = parse_program_options(b.arguments);
    EXPECT_NE(o.error.find(b.names), std::string::npos) << o.error;
    EXPECT_EQ(o.error.find('\n'), std::string::npos);
  }
}

TEST(program_options_parse, sees_the_informational_options) {
  const program_options o = parse_program_options({"--list-ports", "--help", "--version"});
  EXPECT_TRUE(o.list_ports);
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  EXPECT_EQ(version_text(), "k1tonquill 2.0\n");
}

TEST(program_options_parse, help_and_version_have_short_forms_anywhere_before_the_double_dash) {
  struct informational {
    std::vector<std::string> arguments;
    bool help;
    bool version;
  };
  for (const informational& c :
       {informational{{"-h"}, true, false}, informational{{"-V"}, false, true},
        informational{{"S", "A.K1", "-h"}, true, false}, informational{{"--emulate", "-V", "S"}, false, true},
        informational{{"-h", "-V"}, true, true}, informational{{"--", "-h", "-V"}, false, false},
        // The word after --midi is its port, whatever it looks like.
        informational{{"--midi", "-h"}, false, false}}) {
    const program_options o = parse_program_options(c.arguments);
    EXPECT_EQ(o.help, c.help) << c.arguments.size();
    EXPECT_EQ(o.version, c.version) << c.arguments.size();
    EXPECT_EQ(o.error, "");
  }
}

TEST(program_options_parse, the_shared_helper_takes_exactly_the_four_spellings) {
  struct spelling {
    const char* argument;
    bool taken;
    bool help;
    bool version;
  };
  for (const spelling& c :
       {spelling{"-h", true, true, false}, spelling{"--help", true, true, false}, spelling{"-V", true, false, true},
        spelling{"--version", true, false, true}, spelling{"-v", false, false, false},
        spelling{"-H", false, false, false}, spelling{"--h", false, false, false}, spelling{"-hV", false, false, false},
        spelling{"--help=x", false, false, false}, spelling{"help", false, false, false}}) {
    bool help = false;
    bool version = false;
    EXPECT_EQ(take_help_or_version(c.argument, help, version), c.taken) << c.argument;
    EXPECT_EQ(help, c.help) << c.argument;
    EXPECT_EQ(version, c.version) << c.argument;
  }
}

// Splits the help at its line ends. Text after the last line end would not get into the list, so
// the check below fails if there is some. It has to be an EXPECT, as ASSERT cannot be used in a
// function that returns a value.
std::vector<std::string> help_lines() {
  std::vector<std::string> lines;
  std::string line;
  for (char c : usage_text()) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  EXPECT_EQ(line, "") << "the help text ends without a line end";
  return lines;
}

TEST(program_options_help, fits_80_columns_in_plain_ascii) {
  for (const std::string& line : help_lines()) {
    EXPECT_LE(line.size(), 80u) << line;
    // Printable ASCII runs from space to tilde, so a tab fails too, and the byte count above
    // equals the columns.
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
  }
}

TEST(program_options_help, names_every_option_and_environment_variable) {
  const std::string help = usage_text();
  // The comma in "-h," matters: a bare "-h" would also be found inside "--help".
  for (const char* name : {"--midi", "--emulate", "--list-ports", "-h,", "--help", "-V,", "--version", "S FILE",
                           "K1TONQUILL_MIDI", "NO_COLOR", "TERM", "LANG", "Exit status"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

TEST(program_options_help, every_option_it_names_is_one_the_parser_takes) {
  // The option at the front of each line of the options section, as a
  // user would copy it from there.
  int named = 0;
  for (const std::string& line : help_lines()) {
    if (!line.starts_with("  -")) continue;
    // Takes the text from column 2 up to a blank, comma or bracket. A line beginning "  -h,
    // --help" has its comma at 4, so two characters are taken, "-h". With no such character the
    // rest of the line is taken.
    std::string option = line.substr(2, line.find_first_of(" ,[", 2) - 2);
    std::vector<std::string> arguments = {option};
    // --midi without a port is an error in itself, so it gets one here.
    if (option == "--midi") arguments.push_back("hw:1,0,0");
    const program_options o = parse_program_options(arguments);
    EXPECT_EQ(o.error, "") << option;
    ++named;
  }
  // Guards against a loop that found no option lines and so tested nothing.
  EXPECT_GE(named, 5);
}

}  // namespace
}  // namespace k1

namespace k1 {
namespace {

// Every word the emulation takes is named in --help.
TEST(usage_text, names_every_emulation_option) {
  // The words are listed by hand, so a new emulation option is checked here once it has been
  // added.
  const std::string text = usage_text();
  for (const char* word : {"nocard", "protect", "silent", "stall=N", "sensing", "irq=N", "fast", "wrongbank",
                           "badrecord=N", "echo", "late=MS"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace k1
