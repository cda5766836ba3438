#pragma once
// Subcommands run in the test's own process: files in a fresh directory,
// standard output and standard error caught in strings.
#include <gtest/gtest.h>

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

struct cli_fixture : ::testing::Test {
  temp_dir dir;
  // The default catalogue, apart from the files the test lists.
  temp_dir data_home;
  scoped_data_home data_home_set{data_home.path()};
  file_system files{dir.path()};
  size_t stdout_room = std::string::npos;
  // The K1 commands wait on these: time passes only where they wait.
  virtual_clock time;
  headless_host waits{time};
  bool progress_shown = false;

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
    const int status = run_subcommand(*s, std::span<const std::string>(words).subspan(1), c);
    return {status, out.text, err.text};
  }

  std::vector<uint8_t> read(const std::string& name) const { return dir.read(name); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const { dir.write(name, bytes); }
  // The names in the directory, temporary save files included.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace k1::testing
