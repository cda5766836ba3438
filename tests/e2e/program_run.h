#pragma once
// The built program run to its end without a terminal, as a script runs
// it: standard input from /dev/null, what it prints caught.
#include <optional>
#include <string>
#include <vector>

namespace k1::testing {

struct finished_run {
  std::optional<int> status;  // none: it did not end in time and was killed
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`; K1TONQUILL_MIDI is taken out of the
// environment and each "NAME=value" of `environment` is added.
finished_run run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {});

// The same with standard output a pipe whose reading end is closed, as
// `k1tonquill ... | true` leaves it once true has ended; its `out` is empty.
// A program ended by a signal has the status 128 + the signal.
finished_run run_into_closed_pipe(const std::string& program, const std::vector<std::string>& arguments);

// The program started the same way and left running, for a test to
// signal it; killed if it still runs when this goes.
class running_program {
 public:
  // Standard output into `stdout_fd` when it is one, else caught in a file.
  running_program(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {}, int stdout_fd = -1);
  ~running_program();
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;

  bool started() const { return pid_ > 0; }
  void send_signal(int sig) const;
  // Waits for its end.
  finished_run wait();

 private:
  std::string dir_;
  int pid_ = -1;
};

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace k1::testing
