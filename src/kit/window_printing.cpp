// Text into a window's interior at its print position.
#include "kit/window_record.h"

namespace k1 {
namespace {

// These three are handled one at a time, so a carriage return followed by a line feed moves down
// two lines.
constexpr char carriage_return = 13;
constexpr char line_feed = 10;
constexpr char new_line_mark = '~';
constexpr char tab = 9;
constexpr char form_feed = 12;
constexpr int tab_width = 8;

void scroll_interior_up(painter& paint, const window_record& w) {
  text_screen& screen = paint.screen();
  const rect& in = w.interior;
  // Rows are copied from the top down so that each is read before it is overwritten. The loop
  // stops short of the bottom row, which has nothing inside the window below it and is blanked
  // instead.
  for (int row = in.top; row < in.bottom; ++row)
    for (int column = in.left; column <= in.right; ++column) {
      const cell below = screen.at(row + 1, column);
      screen.put(row, column, below.ch, below.attr);
    }
  paint.fill({in.left, in.bottom, in.right, in.bottom}, ' ', w.attr);
}

void start_new_line(painter& paint, window_record& w) {
  w.print_column = 0;
  if (w.print_row + 1 < w.interior.height()) {
    ++w.print_row;
  } else {
    scroll_interior_up(paint, w);
  }
}

void put_character(painter& paint, window_record& w, uint8_t ch) {
  const int width = w.interior.width();
  // The column can stand at the width, past the last cell, when a line was filled in drop mode.
  // Further characters are then lost until a new line starts, or wrap first if the mode has since
  // changed.
  if (w.print_column >= width) {
    if (w.wrap == wrap_mode::drop) return;
    start_new_line(paint, w);
  }
  paint.put(w.interior.top + w.print_row, w.interior.left + w.print_column, ch, w.attr);
  ++w.print_column;
  // Immediate wrap: the position moves on as soon as the last column is written.
  if (w.wrap == wrap_mode::immediate && w.print_column >= width) start_new_line(paint, w);
}

void move_to_next_tab_stop(painter& paint, window_record& w) {
  const int width = w.interior.width();
  // The stop lies beyond the current column even when that is a stop itself: 7 gives 8, and 8
  // gives 16.
  const int stop = (w.print_column / tab_width + 1) * tab_width;
  if (stop < width) {
    w.print_column = stop;
  } else if (w.wrap == wrap_mode::immediate) {
    start_new_line(paint, w);
  } else {
    w.print_column = width;
  }
}

}  // namespace

void print_text(painter& paint, window_record& w, std::string_view text) {
  if (w.interior.empty()) return;
  for (const char c : text) {
    switch (c) {
      case carriage_return:
      case line_feed:
      case new_line_mark: start_new_line(paint, w); break;
      case tab: move_to_next_tab_stop(paint, w); break;
      case form_feed: clear_interior(paint, w); break;
      default: put_character(paint, w, uint8_t(c));
    }
  }
}

void print_centered_text(painter& paint, const window_record& w, int row, uint8_t attr, std::string_view text) {
  const int width = w.interior.width();
  const int length = int(text.size());
  // An odd blank goes to the right: 5 characters in a width of 10 start at column 2.
  const int column = length > width ? 0 : (width - length) / 2;
  paint.text(w.interior, w.interior.top + row, w.interior.left + column, text, attr);
}

}  // namespace k1
