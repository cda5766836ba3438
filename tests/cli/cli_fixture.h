#pragma once
// Subcommands run in the test's own process: files in a fresh directory,
// standard output and standard error caught in strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/subcommands.h"
#include "support/data_home.h"
#include "support/test_machine.h"

namespace k1::testing {

// Keeps what is written; after `room` bytes every write fails, as a full
// disk or a closed pipe would.
class captured_output final : public output_stream {
 public:
  std::string text;
  size_t room = std::string::npos;

 protected:
  bool put(std::string_view t) override {
    if (text.size() + t.size() > room) return false;
    text.append(t);
    return true;
  }
};

struct command_result {
  int status = -1;
  std::string out;
  std::string err;
};

// Standard input from bytes the test gives, read as a pipe is.
class given_input final : public input_source {
 public:
  std::vector<uint8_t> bytes;
  bool read_up_to(size_t most, std::vector<uint8_t>& out) override {
    out.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(most + 1, bytes.size())));
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(out.size()));
    return true;
  }
};

struct cli_fixture : ::testing::Test {
  temp_dir dir;
  // The default catalogue, apart from the files the test lists.
  temp_dir data_home;
  scoped_data_home data_home_set{data_home.path()};
  // The names the commands take: exactly as given.
  file_system files{dir.path(), name_rule::exact};
  size_t stdout_room = std::string::npos;
  // What "-" reads, and whether standard output is a terminal.
  given_input standard_input;
  bool stdout_is_terminal = false;
  // The K1 commands wait on these: time passes only where they wait.
  virtual_clock time;
  headless_host waits{time};
  bool progress_shown = false;
  // What `help` and -V print; the program gives its own, which the
  // end-to-end tests check.
  program_texts texts{"Usage: k1tonquill (the program's help)\n", "k1tonquill (its version)\n"};

  // `words` as typed after the program name, the subcommand first.
  command_result run(const std::vector<std::string>& words) {
    const subcommand* s = find_subcommand(words.at(0));
    if (!s) {
      ADD_FAILURE() << words.at(0) << " is no subcommand";
      return {};
    }
    captured_output out;
    out.room = stdout_room;
    captured_output err;
    command_context c{files, out, err};
    c.time = &time;
    c.waits = &waits;
    c.progress_shown = progress_shown;
    c.in = &standard_input;
    c.output_is_terminal = stdout_is_terminal;
    c.texts = texts;
    const int status = run_subcommand(*s, std::span<const std::string>(words).subspan(1), c);
    return {status, out.text, err.text};
  }

  std::vector<uint8_t> read(const std::string& name) const { return dir.read(name); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const { dir.write(name, bytes); }
  // The names in the directory, temporary save files included (the lock
  // files, which stay by design, left out).
  std::vector<std::string> listing() const { return dir.names(); }
};

}  // namespace k1::testing
