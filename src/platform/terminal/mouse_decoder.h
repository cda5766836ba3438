#pragma once
// Terminal mouse reports as the PC mouse driver's position and events.
// Pure: the host hands curses' MEVENTs and its own input here, and no
// curses state is read, so the rules can be tested and fuzzed.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/input/key_event.h"
#include "platform/machine/host.h"

namespace k1 {

// Where the terminal saw the mouse, in cells of the 80 x 25 screen
// (column 1, row 1 at its top left; outside it when the terminal is larger)
// and what the left button did.
struct mouse_report {
  int column = 1;
  int row = 1;
  bool pressed = false;
  bool released = false;
  bool operator==(const mouse_report&) const = default;
};

// Moves the pointer like a PC mouse driver: 8 units per cell, kept inside
// the confinement ranges. A press or release lands on its cell as
// mouse_state::on_cell places it, and is ignored outside the screen or the
// ranges; a move is reported only when the pointer actually moves.
std::vector<mouse_event> apply_mouse_report(const mouse_report& report, mouse_state& mouse);

// A mouse report in the terminal's own cells (column and row from 1 at
// the terminal's top left).
struct terminal_mouse {
  int column = 1;
  int row = 1;
  bool pressed = false;
  bool released = false;
  bool operator==(const terminal_mouse&) const = default;
};

// The terminal's size in cells, and where in it the 80 x 25 screen is drawn: `origin_*`
// cells right of and below its top left.
struct terminal_area {
  int width = 80;
  int height = 25;
  int origin_column = 0;
  int origin_row = 0;
};

// The report on the screen; nothing when it names a cell the terminal
// does not have, which no terminal sends.
std::optional<mouse_report> on_screen(const terminal_mouse& report, const terminal_area& area);

// One input as wget_wch gives it: a character, or a curses key code.
struct terminal_input {
  int code = 0;
  bool is_function_key = false;
  bool operator==(const terminal_input&) const = default;
};

using read_item = std::variant<terminal_input, terminal_mouse>;

// Curses reads the one mouse report form the terminal description names
// (kmous: ESC [ M for X10, ESC [ < for SGR); a terminal that sends the
// other form reaches curses' reader as Escape and characters. This takes
// the inputs curses returns and picks out both forms whatever TERM says:
//   X10 (and its UTF-8 extension)  ESC [ M Cb Cx Cy, each value plus 32
//   SGR                            ESC [ < Pb ; Px ; Py M (or m on release)
// Everything else comes out as it went in, in order. No input of a
// report, whole or not, ever comes out as a key: one cut short (by a
// control character, a key code or a pause), with bad numbers, or naming
// cell 0 is dropped whole.
class mouse_report_reader {
 public:
  // Takes the next input; what it completes is appended to `out`.
  void take(terminal_input input, std::vector<read_item>& out);
  // The input has paused. A held Escape (with the '[' after it) was a key,
  // and goes out; a report cut short is dropped. curses has already waited
  // its escape delay before handing over a lone Escape; the host waits it
  // once more before saying that the rest of a report has not come.
  void input_paused(std::vector<read_item>& out);
  // Inside a report, past its ESC [ M or ESC [ <.
  bool inside_report() const { return stage_ == stage::x10 || stage_ == stage::sgr; }
  // Holding anything at all: an Escape, ESC [, or part of a report.
  bool holding() const { return stage_ != stage::idle; }

 private:
  enum class stage : uint8_t { idle, escape, bracket, x10, sgr };
  void take_x10(terminal_input input, std::vector<read_item>& out);
  void take_sgr(terminal_input input, std::vector<read_item>& out);
  void finish_x10(std::vector<read_item>& out);
  void finish_sgr(bool release, std::vector<read_item>& out);
  void restart_with(terminal_input input, std::vector<read_item>& out);
  terminal_mouse report_of(int button, int column, int row, std::optional<bool> sgr_release);

  stage stage_ = stage::idle;
  std::array<int, 3> fields_{};
  int field_ = 0;
  int digits_ = 0;
  bool malformed_ = false;
  // An X10 release does not say which button went up; like curses, it
  // counts for the left button when that was the one that went down.
  bool left_down_ = false;
};

}  // namespace k1
