#include "platform/terminal/mouse_decoder.h"

#include <algorithm>
#include <optional>

#include "platform/screen/text_screen.h"

namespace k1 {
namespace {

constexpr int units_per_cell = 8;

int clamp_into(int value, int low, int high) { return low <= high ? std::clamp(value, low, high) : low; }

constexpr int escape = 0x1B;
// X10 adds this to each value to keep it printable.
constexpr int x10_offset = 32;
// The largest button code xterm sends: all of bits 0 to 7.
constexpr int largest_button = 255;
// An SGR number of more digits names no button and no terminal's cell.
constexpr int longest_number = 5;

// xterm's button code: bits 0-1 the button (3 none, or an X10 release),
// 2-4 Shift, Meta and Ctrl, 5 motion, 6-7 the wheel and buttons 8 to 11.
constexpr int button_bits = 3;
constexpr int motion_bit = 32;
constexpr int wheel_bits = 64 | 128;
constexpr int left_button = 0;
constexpr int x10_release = 3;

bool is_character(terminal_input input, int ch) { return !input.is_function_key && input.code == ch; }

// What never stands inside a report: a curses key code, a control
// character. Such an input cuts the report short and is taken afresh.
bool breaks_a_report(terminal_input input) { return input.is_function_key || input.code < x10_offset; }

}  // namespace

std::vector<mouse_event> apply_mouse_report(const mouse_report& report, mouse_state& mouse) {
  std::vector<mouse_event> events;
  const int x = (report.column - 1) * units_per_cell;
  const int y = (report.row - 1) * units_per_cell;
  const bool on_screen =
      report.column >= 1 && report.column <= screen_columns && report.row >= 1 && report.row <= screen_rows;

  const int screen_x = clamp_into(x, 0, screen_columns * units_per_cell - 1);
  const int screen_y = clamp_into(y, 0, screen_rows * units_per_cell - 1);
  const int new_x = clamp_into(screen_x, mouse.x_low, mouse.x_high);
  const int new_y = clamp_into(screen_y, mouse.y_low, mouse.y_high);
  if (new_x != mouse.x || new_y != mouse.y) {
    mouse.x = new_x;
    mouse.y = new_y;
    events.push_back({mouse_action::move, new_x, new_y});
  }

  if (!on_screen) return events;
  const auto click = [&](mouse_action action) {
    if (const std::optional<mouse_event> e = mouse.on_cell(action, report.column, report.row)) events.push_back(*e);
  };
  if (report.pressed) click(mouse_action::press);
  if (report.released) click(mouse_action::release);
  return events;
}

std::optional<mouse_report> on_screen(const terminal_mouse& report, const terminal_area& area) {
  if (report.column < 1 || report.column > area.width || report.row < 1 || report.row > area.height) {
    return std::nullopt;
  }
  return mouse_report{report.column - area.origin_column, report.row - area.origin_row, report.pressed,
                      report.released};
}

void mouse_report_reader::take(terminal_input input, std::vector<read_item>& out) {
  switch (stage_) {
    case stage::idle:
      if (is_character(input, escape)) {
        stage_ = stage::escape;
      } else {
        out.emplace_back(input);
      }
      return;
    case stage::escape:
      if (is_character(input, '[')) {
        stage_ = stage::bracket;
        return;
      }
      // Escape and a key: Alt with that key, or Escape pressed twice.
      out.emplace_back(terminal_input{escape, false});
      restart_with(input, out);
      return;
    case stage::bracket:
      if (is_character(input, 'M') || is_character(input, '<')) {
        stage_ = input.code == 'M' ? stage::x10 : stage::sgr;
        fields_ = {};
        field_ = 0;
        digits_ = 0;
        malformed_ = false;
        return;
      }
      out.emplace_back(terminal_input{escape, false});
      out.emplace_back(terminal_input{'[', false});
      restart_with(input, out);
      return;
    case stage::x10: take_x10(input, out); return;
    case stage::sgr: take_sgr(input, out); return;
  }
}

void mouse_report_reader::input_paused(std::vector<read_item>& out) {
  if (stage_ == stage::escape || stage_ == stage::bracket) out.emplace_back(terminal_input{escape, false});
  if (stage_ == stage::bracket) out.emplace_back(terminal_input{'[', false});
  stage_ = stage::idle;
}

void mouse_report_reader::restart_with(terminal_input input, std::vector<read_item>& out) {
  stage_ = stage::idle;
  take(input, out);
}

// Each value is one character: a byte, or with the UTF-8 extension a
// character wget_wch has already put together.
void mouse_report_reader::take_x10(terminal_input input, std::vector<read_item>& out) {
  if (breaks_a_report(input)) {
    restart_with(input, out);
    return;
  }
  fields_[size_t(field_++)] = input.code - x10_offset;
  if (field_ == int(fields_.size())) finish_x10(out);
}

void mouse_report_reader::finish_x10(std::vector<read_item>& out) {
  stage_ = stage::idle;
  const auto [button, column, row] = fields_;
  if (button > largest_button || column < 1 || row < 1) return;
  out.emplace_back(report_of(button, column, row, std::nullopt));
}

// A report runs to its M or m; anything else printable on the way makes it
// a bad one, still dropped only at its end.
void mouse_report_reader::take_sgr(terminal_input input, std::vector<read_item>& out) {
  if (breaks_a_report(input) || input.code > 0x7E) {
    restart_with(input, out);
    return;
  }
  const int ch = input.code;
  if (ch == 'M' || ch == 'm') {
    finish_sgr(ch == 'm', out);
    return;
  }
  if (malformed_) return;
  if (ch >= '0' && ch <= '9') {
    if (digits_ == longest_number) {
      malformed_ = true;
      return;
    }
    int& value = fields_[size_t(field_)];
    value = value * 10 + (ch - '0');
    ++digits_;
  } else if (ch == ';' && digits_ > 0 && field_ + 1 < int(fields_.size())) {
    ++field_;
    digits_ = 0;
  } else {
    malformed_ = true;
  }
}

void mouse_report_reader::finish_sgr(bool release, std::vector<read_item>& out) {
  stage_ = stage::idle;
  const auto [button, column, row] = fields_;
  if (malformed_ || field_ != int(fields_.size()) - 1 || digits_ == 0) return;
  if (button > largest_button || column < 1 || row < 1) return;
  out.emplace_back(report_of(button, column, row, release));
}

// Only the left button presses and releases; every other report (other
// buttons, the wheel, motion with or without a button held) just places
// the pointer. Shift, Meta and Ctrl change nothing.
terminal_mouse mouse_report_reader::report_of(int button, int column, int row, std::optional<bool> sgr_release) {
  terminal_mouse report{column, row, false, false};
  if ((button & (motion_bit | wheel_bits)) != 0) return report;
  const int which = button & button_bits;
  if (sgr_release) {
    if (which != left_button) return report;
    report.pressed = !*sgr_release;
    report.released = *sgr_release;
    left_down_ = report.pressed;
  } else if (which == left_button) {
    report.pressed = true;
    left_down_ = true;
  } else if (which == x10_release) {
    report.released = left_down_;
    left_down_ = false;
  }
  return report;
}

}  // namespace k1
