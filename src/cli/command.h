#pragma once
// What every subcommand runs with, and how it fails.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "exchange/k1_slot.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/machine/host.h"
#include "platform/pc/command_output.h"

namespace k1 {

class catalogue;
struct busy_wait;

// What the library's browser starts with: the link options (--midi PORT,
// --emulate[=OPTIONS]) as the full-screen run reads them, and where its
// Enter plays the patch under the light bar.
struct browser_start {
  std::vector<std::string> link_options;
  std::optional<k1_slot> audition_at;  // unset: the default slot of the patch's kind
  uint8_t audition_channel = 0;        // 0-15
};

// The library's browser on the full screen: the program built as the
// full-screen run builds it, the browser run on it over `cat`; its exit
// status. It prints its own errors.
using browser_door = std::function<int(const browser_start& start, catalogue& cat)>;

namespace exit_status {
constexpr int success = 0;
constexpr int failed = 1;  // a file (or, later, the K1) failed
constexpr int usage = 2;
}  // namespace exit_status

// What the program's --help and --version print: `k1tonquill help` and
// -V after a command print them too.
struct program_texts {
  std::string help;
  std::string version;
};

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
  // What a file named "-" reads (null: nothing, an empty input), and
  // whether standard output is a terminal, where no bytes are written.
  input_source* in = nullptr;
  bool output_is_terminal = false;
  // For the library's commands: how long the catalogue's lock is waited
  // for (null: five seconds of the system's clock), the date a place is
  // written with (unset: the system's clock), and a fault hook called
  // inside add's transaction after each file.
  const busy_wait* catalogue_wait = nullptr;
  std::function<std::string()> now = {};
  std::function<void(const std::string& path)> after_each_file = {};
  // The full screen around the library's browser (null: no browser).
  browser_door open_browser = {};
  program_texts texts = {};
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
// The usage line of `command` ("library add"), pointing at its help.
std::string usage_problem(std::string_view command, const std::string& what);
[[noreturn]] inline void fail_usage_of(std::string_view command, const std::string& what) {
  fail_usage(usage_problem(command, what));
}

// A failure the command goes on after (a file skipped): its one line on
// stderr, as a failure that ends the command writes it.
void write_failure(command_context& c, const std::string& line);

using command_function = int (*)(command_context& c, const parsed_arguments& a);

}  // namespace k1
