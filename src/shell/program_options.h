#pragma once
// The program's own command-line options, taken out of the arguments
// before what is left becomes the command-line text.
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/link_choice.h"

namespace k1 {

struct program_options {
  midi_choice midi = midi_choice::automatic;
  std::string port;             // with midi_choice::port
  std::string emulate_options;  // with midi_choice::emulate, as written after "="
  bool list_ports = false;
  bool list_serial_lines = false;  // --list-ports=all
  bool help = false;
  bool version = false;
  // Every argument that is not an option, in order; after "--" all are.
  std::vector<std::string> words;
  // Set when the arguments cannot be used: one line naming the problem.
  std::string error;

  link_choice link() const { return {midi, port, emulate_options}; }
};

program_options parse_program_options(const std::vector<std::string>& arguments);

// The options every command answers, the program and each subcommand:
// -h or --help sets `help`, -V or --version sets `version`. False for any
// other argument, which is left for the caller.
bool take_help_or_version(std::string_view argument, bool& help, bool& version);

// What --help prints; `commands` is the section that lists the
// subcommands, which live above this layer.
std::string usage_text(const std::string& commands = "");
// What --version prints.
std::string version_text();

}  // namespace k1
