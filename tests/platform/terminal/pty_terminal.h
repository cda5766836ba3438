#pragma once
// A program on a pseudo-terminal, its output read back through libvterm as
// a terminal emulator would show it. Real time passes here: waits poll the
// emulated screen and fail only when what they wait for never shows.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace k1::testing {

struct terminal_cell {
  char32_t ch = U' ';
  int foreground = -1;  // indexed colour, -1 for the terminal's default
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class pty_terminal {
 public:
  // Starts `program` on a pty of `rows` x `columns` with these variables
  // set (an empty value unsets one).
  pty_terminal(const std::string& program, int rows, int columns,
               const std::map<std::string, std::string>& environment);
  ~pty_terminal();
  pty_terminal(const pty_terminal&) = delete;
  pty_terminal& operator=(const pty_terminal&) = delete;

  void send(const std::string& bytes);
  void resize(int rows, int columns);
  // Closes the terminal's side, as a terminal window closed would.
  void hang_up();
  void signal(int signal_number);

  // Reads output until `done` holds; false when it never does.
  bool wait_until(const std::function<bool()>& done, double seconds = 20.0);
  // Reads output until the program writes nothing for `quiet` seconds.
  void settle(double quiet = 0.3, double seconds = 20.0);
  bool wait_for_text(const std::string& utf8, double seconds = 20.0);
  // Waits for the program to end and takes in all it wrote: its wait status.
  std::optional<int> wait_exit(double seconds = 20.0);

  // Rows and columns count from 1.
  terminal_cell cell(int row, int column) const;
  std::string row_text(int row) const;  // UTF-8
  bool screen_contains(const std::string& utf8) const;
  // How often a cell was written or erased since the last forget_writes():
  // a cell drawn once after a clear counts 2.
  int writes_at(int row, int column) const;
  void forget_writes();
  // Bytes the program wrote since it started.
  size_t bytes_read() const { return bytes_read_; }

  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen() const { return alternate_screen_; }

  // The pty's mode as the program left it.
  termios mode() const;
  // The mode the pty had before the program started.
  const termios& original_mode() const { return original_; }

 private:
  void pump(int timeout_ms);
  static int on_property(int prop, void* value, void* user);
  static int on_damage(int top, int bottom, int left, int right, void* user);

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  std::optional<int> status_;
  int rows_;
  int columns_;
  termios original_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
  std::vector<int> writes_;  // rows_ x columns_
  size_t bytes_read_ = 0;
};

}  // namespace k1::testing
