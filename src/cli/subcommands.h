#pragma once
// The command-line tool: a subcommand named by the program's first
// argument, exactly in lower case, runs without a terminal and ends the
// process, as does a command plainly mistyped; any other first word leaves
// the arguments to the full screen.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/command.h"

namespace k1 {

struct subcommand {
  std::string_view name;
  std::string_view synopsis;  // the arguments after the name, for --help
  std::string_view summary;   // one line in the program's --help
  argument_rules arguments;
  // What `k1tonquill NAME --help` prints after its usage line; for a
  // command with commands of its own, all it prints, usage lines included.
  std::string_view help;
  int failure_status = exit_status::failed;
  command_function run = nullptr;
  // A command with commands of its own (`library add`): its arguments
  // take the command word first (command_follows), and the program's
  // --help lists these under it.
  const std::vector<subcommand>* commands = nullptr;
};

// Every subcommand, in the order the program's --help lists them.
const std::vector<subcommand>& subcommands();
// The subcommand `word` names exactly, or null.
const subcommand* find_subcommand(std::string_view word);
// The command of `table` that `word` names exactly, or null.
const subcommand* find_command(const std::vector<subcommand>& table, std::string_view word);

// Runs one subcommand on the words after its name: its own help, a usage
// error (2), or its run with every failure turned into one line on stderr.
// A failed write to `c.out` ends it quietly with its failure status.
// `parent` names the command it belongs to ("library" for `library add`).
int run_subcommand(const subcommand& s, std::span<const std::string> words, command_context& c,
                   std::string_view parent = {});

// The process's entry: nothing when the first argument names no
// subcommand; else the exit status of the subcommand, run in the current
// directory on standard output and standard error, with the signal
// endings of command_signal_guard and a serial line put back by them.
// `open_browser` is the full screen the library's browser runs in (null:
// no browser).
// A first word that is a command mistyped ("recieve") ends it with one
// line naming the commands meant, and status 2. `texts` are what `help`
// and -V print.
std::optional<int> run_command_line_tool(const std::vector<std::string>& arguments, browser_door open_browser = {},
                                         program_texts texts = {});

// What the program's own --help, --version and --list-ports print, written
// as a command writes: a closed pipe is a failure (status 1), never SIGPIPE.
int print_program_text(std::string_view text);

// The section of the program's --help that lists the subcommands.
std::string subcommands_help();
// What `k1tonquill [PARENT] NAME --help` prints.
std::string subcommand_help(const subcommand& s, std::string_view parent = {});

}  // namespace k1
