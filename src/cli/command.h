#pragma once
// What every subcommand runs with, and how it fails.
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>

#include "cli/arguments.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/machine/host.h"
#include "platform/pc/command_output.h"

namespace k1 {

struct library_screen_host;

namespace exit_status {
constexpr int success = 0;
constexpr int failed = 1;  // a file (or, later, the K1) failed
constexpr int usage = 2;
}  // namespace exit_status

struct command_context {
  file_system& files;
  output_stream& out;
  output_stream& err;
  // What the commands that talk to the K1 wait on: the system's clock and
  // a host without a terminal, or a test's virtual clock. Without them a
  // command cannot reach the K1.
  const clock* time = nullptr;
  host* waits = nullptr;
  // Standard error is a terminal: a transfer shows its progress there.
  bool progress_shown = false;
  // For `library`, which writes through stdio and may open its browser:
  // the process's streams (null: its output is passed on to out and err)
  // and the full screen around the browser (null: no browser).
  std::FILE* stdio_out = nullptr;
  std::FILE* stdio_err = nullptr;
  const library_screen_host* screens = nullptr;
};

// Ends a command with one line on stderr, "k1tonquill: " + line. A usage
// problem exits 2; a failed file the command's failure status (1, or 2
// for diff, whose 1 means "different").
class command_failure : public std::runtime_error {
 public:
  enum class kind { file, usage };
  command_failure(kind k, const std::string& line) : std::runtime_error(line), kind_(k) {}
  kind what_kind() const { return kind_; }

 private:
  kind kind_;
};

[[noreturn]] inline void fail_file(const std::string& file, const std::string& what) {
  throw command_failure(command_failure::kind::file, file + ": " + what);
}
[[noreturn]] inline void fail_usage(const std::string& line) {
  throw command_failure(command_failure::kind::usage, line);
}

using command_function = int (*)(command_context& c, const parsed_arguments& a);
// A command that parses its own words (the library, with commands of its own).
using forwarding_function = int (*)(command_context& c, std::span<const std::string> words);

}  // namespace k1
