// The built program on the command line as a script sees it: what it
// prints, where, and its exit status, with no terminal at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "program_run.h"
#include "shell/program_options.h"
#include "tmux_session.h"

namespace k1::testing {
namespace {

// Runs the built program to its end as a separate process and checks its exit status, standard
// output and standard error apart from each other. The tests build tables of arguments, pass them
// through run_program, and label failures with the arguments joined by shown. Requested
// information goes to standard output with status 0, a usage error or an unopenable port gives
// status 2, and a full screen without a terminal gives status 1.
finished_run run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {}) {
  return run_to_end(built_program().string(), arguments, env);
}

// Puts a space before each argument, so {"S", "A.K1"} becomes " S A.K1"; no arguments give an
// empty string. Nothing is quoted, so the text is for reading and not for running again.
std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += " " + a;
  return text;
}

TEST(command_line_conventions, help_and_version_in_short_and_long_form_print_on_stdout_and_end_with_0) {
  struct informational {
    std::vector<std::string> arguments;
    std::string printed;
  };
  const std::string help = usage_text(subcommands_help());
  for (const informational& c :
       {informational{{"-h"}, help}, informational{{"--help"}, help}, informational{{"--emulate", "-h"}, help},
        informational{{"S", "A.K1", "-h"}, help}, informational{{"-V"}, version_text()},
        informational{{"--version"}, version_text()}, informational{{"--midi", "hw:97,0,0", "-V"}, version_text()}}) {
    const finished_run r = run_program(c.arguments);
    EXPECT_EQ(r.status, 0) << shown(c.arguments);
    EXPECT_EQ(r.out, c.printed) << shown(c.arguments);
    EXPECT_EQ(r.err, "") << shown(c.arguments);
  }
}

TEST(command_line_conventions, usage_errors_and_unopenable_ports_give_one_line_on_stderr_and_status_2) {
  struct refused {
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    std::string names;
  };
  for (const refused& c :
       {refused{{"--frobnicate"}, {}, "unknown option --frobnicate"}, refused{{"-x"}, {}, "unknown option -x"},
        refused{{"S", "-q", "A.K1"}, {}, "unknown option -q"}, refused{{"--midi"}, {}, "--midi needs a port name"},
        refused{{"--list-ports=some"}, {}, "unknown option --list-ports=some"},
        refused{{"--emulate", "--midi", "hw:1,0,0"}, {}, "only one of --midi and --emulate"},
        refused{{"--emulate=loud"}, {}, "bad emulation options \"loud\""},
        refused{{"--midi", "/nonexistent-k1-dir/port"}, {}, "/nonexistent-k1-dir/port"},
        refused{{"--midi", "hw:97,0,0"}, {}, "hw:97,0,0"},
        refused{{}, {"K1TONQUILL_MIDI=/nonexistent-k1-dir/env-port"}, "env-port"}}) {
    const finished_run r = run_program(c.arguments, c.env);
    EXPECT_EQ(r.status, 2) << shown(c.arguments) << "\n" << r.err;
    EXPECT_EQ(r.out, "") << shown(c.arguments);
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << shown(c.arguments) << "\n" << r.err;
    EXPECT_TRUE(lines[0].starts_with("k1tonquill: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.names), std::string::npos) << lines[0];
  }
}

TEST(command_line_conventions, the_port_listing_has_its_header_or_says_there_is_nothing_and_ends_with_0) {
  // Whatever this machine has: a listing on stdout, or the one line that
  // there is nothing, on stderr.
  for (const char* option : {"--list-ports", "--list-ports=all"}) {
    const finished_run r = run_program({option});
    EXPECT_EQ(r.status, 0) << option;
    // Standard output decides which case applies, and the other stream is then held to its exact
    // text, so a listing and the message can't both appear.
    if (r.out.empty()) {
      EXPECT_EQ(r.err, "k1tonquill: no MIDI ports found\n") << option;
    } else {
      EXPECT_TRUE(r.out.starts_with("Dir Device    Name\n")) << option << "\n" << r.out;
      EXPECT_EQ(r.err, "") << option;
    }
  }
}

TEST(command_line_conventions, a_file_name_with_a_leading_dash_goes_after_the_double_dash) {
  // Taken as a word, it reaches the full screen, which refuses to start
  // without a terminal: proof that it was not taken as an option.
  const finished_run r = run_program({"--emulate", "--", "S", "-x.K1"});
  // Status 1 and not 2: before the double dash, -x.K1 would be open to being read as an option,
  // and an unknown option ends with 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
}

// Every command as typed, the library's under "library".
std::vector<std::vector<std::string>> every_command() {
  std::vector<std::vector<std::string>> all;
  for (const subcommand& s : subcommands()) {
    all.push_back({std::string(s.name)});
    if (s.commands == nullptr) continue;
    for (const subcommand& inner : *s.commands) all.push_back({std::string(s.name), std::string(inner.name)});
  }
  return all;
}

TEST(command_line_conventions, the_version_after_any_command_is_the_programs_version) {
  for (const std::vector<std::string>& command : every_command()) {
    for (const char* option : {"-V", "--version"}) {
      std::vector<std::string> arguments = command;
      arguments.push_back(option);
      const finished_run r = run_program(arguments);
      EXPECT_EQ(r.status, 0) << shown(arguments) << "\n" << r.err;
      EXPECT_EQ(r.out, version_text()) << shown(arguments);
      EXPECT_EQ(r.err, "") << shown(arguments);
    }
  }
}

TEST(command_line_conventions, help_prints_the_programs_help_or_a_commands_own) {
  const finished_run all = run_program({"help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, usage_text(subcommands_help()));
  for (const std::vector<std::string>& command : {std::vector<std::string>{"receive"}, {"library", "add"}}) {
    std::vector<std::string> asked = {"help"};
    asked.insert(asked.end(), command.begin(), command.end());
    std::vector<std::string> own = command;
    own.push_back("--help");
    const finished_run r = run_program(asked);
    EXPECT_EQ(r.status, 0) << shown(asked);
    EXPECT_EQ(r.out, run_program(own).out) << shown(asked);
    EXPECT_EQ(r.out.rfind("Usage: k1tonquill" + shown(command) + " ", 0), 0u) << r.out;
  }
}

// A first word that is plainly a command mistyped ends with one line;
// anything else that is no command stays the full screen's, which needs a
// terminal: the command-line send's S and s and every word beginning with
// s, other cases, words three edits from every command.
TEST(command_line_conventions, a_mistyped_command_names_the_commands_meant_and_ends_with_2) {
  struct mistake {
    std::string typed;
    std::string meant;
  };
  for (const mistake& m :
       {mistake{"recieve", "'receive'"}, mistake{"ifno", "'info'"}, mistake{"libary", "'library'"},
        mistake{"hlep", "'help'"}, mistake{"indo", "'info' or 'undo'"}, mistake{"port", "'export', 'import' or 'put'"},
        mistake{"expotr", "'export'"}, mistake{"rceive", "'receive'"}}) {
    const finished_run r = run_program({m.typed, "all", "x.K1"});
    EXPECT_EQ(r.status, 2) << m.typed;
    EXPECT_EQ(r.out, "") << m.typed;
    EXPECT_EQ(r.err,
              "k1tonquill: '" + m.typed + "' is not a command; did you mean " + m.meant + "? (see k1tonquill help)\n");
  }
  for (const char* full_screen : {"sned", "s", "S", "sedn", "Recieve", "RECIEVE", "infoxyz", "info2", "re-ceive"}) {
    const finished_run r = run_program({full_screen, "x.K1"});
    EXPECT_EQ(r.status, 1) << full_screen;
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << full_screen << ": " << r.err;
  }
}

// Nothing that prints dies of SIGPIPE: a pipe nobody reads is a failed
// write, status 1 and nothing on stderr.
TEST(command_line_conventions, help_and_version_into_a_closed_pipe_end_with_1_not_by_sigpipe) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"--help"},
                                                                                         {"-h"},
                                                                                         {"--version"},
                                                                                         {"--emulate", "-h"},
                                                                                         {"help"},
                                                                                         {"help", "receive"},
                                                                                         {"info", "--help"},
                                                                                         {"library", "add", "--help"},
                                                                                         {"info", "-V"},
                                                                                         {"library", "--help"}}) {
    const finished_run r = run_into_closed_pipe(built_program().string(), arguments);
    EXPECT_EQ(r.status, 1) << shown(arguments);
    EXPECT_EQ(r.err, "") << shown(arguments);
  }
}

}  // namespace
}  // namespace k1::testing
