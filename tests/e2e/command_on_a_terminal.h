#pragma once
// The built program run as a command with its standard error on a pty of
// the test's, as a terminal it would draw a progress line on; standard
// input and output are not terminals, and it has no controlling terminal.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace k1::testing {

class command_on_a_terminal {
 public:
  // `before`, when given, is a line for sh run first in the same process
  // (such as "trap '' HUP" or "ulimit -f 1"), which then holds for the
  // program: sh execs it, so signals sent reach the program itself.
  explicit command_on_a_terminal(const std::vector<std::string>& arguments, const std::string& before = "");
  ~command_on_a_terminal();
  command_on_a_terminal(const command_on_a_terminal&) = delete;
  command_on_a_terminal& operator=(const command_on_a_terminal&) = delete;

  bool started() const { return pid_ > 0; }
  void send_signal(int sig) const;

  // Reads what the program wrote until `text` has shown.
  bool wait_for(const std::string& text);
  // The exit status (128 + N after signal N), everything shown by then.
  std::optional<int> wait_exit();
  const std::string& shown() const { return shown_; }

 private:
  bool read_some();

  int master_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
};

}  // namespace k1::testing
