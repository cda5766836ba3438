#pragma once
// The built program on a pseudo-terminal of 80 x 25, its output read into
// a libvterm screen, with the counters the benchmarks report.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace k1::bench {

using steady = std::chrono::steady_clock;

// One cell as the terminal holds it.
struct terminal_cell {
  char32_t ch = U' ';
  // Palette indexes, -1 for the terminal's default colour or a direct
  // colour; the colours as libvterm shows them, 0xRRGGBB.
  int foreground_index = -1;
  int background_index = -1;
  uint32_t foreground_rgb = 0;
  uint32_t background_rgb = 0;
  bool bold = false;
  bool reverse = false;
};

class pty_program {
 public:
  pty_program(const std::vector<std::string>& arguments, const std::string& directory);
  ~pty_program();
  pty_program(const pty_program&) = delete;
  pty_program& operator=(const pty_program&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Reads what the program writes for up to `seconds`, feeding the screen.
  void pump(double seconds);
  // Pumps until `done` holds or `seconds` pass; returns whether it held.
  // `done` is asked after every read and at least every millisecond.
  bool pump_until(const std::function<bool()>& done, double seconds);
  // The same, waking also when `fd` turns readable; `done` must read it.
  bool pump_until(const std::function<bool()>& done, double seconds, int fd);
  // Pumps until the program writes nothing for `quiet` seconds.
  void settle(double quiet = 0.3, double limit = 10.0);

  void send(const std::string& bytes);
  std::string row(int r) const;  // 1-based, UTF-8
  // The row's characters with their colours, to see a change of highlight.
  std::string row_signature(int r) const;
  bool shows(const std::string& text) const;
  terminal_cell cell(int r, int c) const;  // 1-based

  // Terminal bytes written by the program so far, and when the last came.
  size_t output_bytes() const { return output_bytes_; }
  steady::time_point last_output() const { return last_output_; }

  // The terminal's size changes, as when the user drags its window: the
  // program gets SIGWINCH.
  void resize(int columns, int rows);

  // CPU seconds the program has used, from /proc (to the nanosecond where
  // the kernel keeps scheduler statistics).
  double cpu_seconds() const;
  // Times the program has blocked and been woken again, from /proc.
  long wake_ups() const;
  // Peak resident memory in kB, from /proc.
  long peak_rss_kb() const;
  // Waits for the process to end; its exit status or -1.
  int wait_exit(double seconds);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  // One read, waiting up to `seconds` for output or for `fd`.
  void read_once(double seconds, int fd = -1);

  size_t output_bytes_ = 0;
  steady::time_point last_output_{};
  bool exited_ = false;
};

}  // namespace k1::bench
