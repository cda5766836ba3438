#pragma once
// The built k1tonquill run as a script runs it: no terminal anywhere,
// standard input from /dev/null, its output caught in files.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace k1::testing {

constexpr const char* closed_pipe = "|";

struct program_result {
  int status = -1;    // the exit status; -1 when it did not exit
  int killed_by = 0;  // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

class program_process {
 public:
  // Starts the program in `directory`; `stdout_path` empty catches its
  // standard output, else it goes there (such as /dev/full), or with
  // closed_pipe into a pipe nobody reads, as `| true` leaves it.
  program_process(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const std::string& stdout_path = "");
  ~program_process();
  program_process(const program_process&) = delete;
  program_process& operator=(const program_process&) = delete;

  bool started() const { return pid_ > 0 || ended_; }
  // True once it has ended; never waits.
  bool has_ended();
  void send_signal(int sig) const;
  // Waits for the end.
  program_result wait();

 private:
  temp_dir captures_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int wait_status_ = 0;
  bool catching_stdout_ = true;
};

// Runs it to the end.
program_result run_program(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                           const std::string& stdout_path = "");

}  // namespace k1::testing
