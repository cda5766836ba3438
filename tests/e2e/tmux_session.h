#pragma once
// The built program in a real terminal: a tmux session of 80 x 25 on a
// private server, driven by keystrokes and read back from tmux's screen.
// This is the one place in the suite where real time passes; waits poll
// the screen and fail only when what they wait for never shows.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace k1::testing {

class tmux_session {
 public:
  // Runs `command` (arguments already quoted for sh) in `directory`.
  tmux_session(const std::string& command, const std::filesystem::path& directory);
  ~tmux_session();
  tmux_session(const tmux_session&) = delete;
  tmux_session& operator=(const tmux_session&) = delete;

  // tmux key names ("Enter", "Escape", "F10", "Down") or literal text.
  void keys(const std::vector<std::string>& names);
  void text(const std::string& literal);
  // Bytes as the terminal would send them (a mouse report), uninterpreted.
  void raw(const std::string& bytes);

  // The rows of the pane as text (UTF-8), at least 25 of them, or with
  // colour escapes.
  std::vector<std::string> screen() const;
  std::string screen_with_attributes() const;
  std::string row(int r) const;

  // The whole screen as one text, a line per row, for failure reports.
  std::string screen_text() const;

  // Changes the size of the window, as a user dragging the terminal would.
  void resize(int columns, int rows);

  // Waits until `text` shows anywhere on the screen.
  bool wait_for(const std::string& text, double seconds = 30.0) const;
  bool wait_gone(const std::string& text, double seconds = 30.0) const;
  // Waits until the rows satisfy `test`.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& test, double seconds = 30.0) const;

  // After the program ended: its exit status and the terminal's mode as
  // `stty -a` reported it right after.
  std::optional<int> wait_exit(double seconds = 30.0) const;
  std::string terminal_mode_after_exit() const;

  // Sends a signal to the program (the wrapper records its pid).
  void signal(int signal_number) const;
  // The program's pid as the wrapper recorded it; 0 when it never did.
  int program_pid() const;

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
  std::filesystem::path state_dir_;
};

// A text as one word for sh: in single quotes, its own quotes escaped.
std::string shell_quoted(const std::string& text);

// The built program and its helper, from the build directory the tests
// were configured in.
std::filesystem::path built_program();
std::filesystem::path built_k1emu();
std::filesystem::path built_tool(const std::string& name);

}  // namespace k1::testing
