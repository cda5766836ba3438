#include "platform/screen/text_screen.h"

#include <algorithm>
#include <cassert>

#include "platform/screen/cp437.h"

namespace k1 {

text_screen::text_screen() { clear(); }

int text_screen::index(int row, int column) {
  assert(row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns);
  row = std::clamp(row, 1, screen_rows);
  column = std::clamp(column, 1, screen_columns);
  return (row - 1) * screen_columns + (column - 1);
}

void text_screen::put(int row, int column, uint8_t ch, uint8_t attr) {
  // Positions off the screen are dropped here, before index would assert on them or clamp them
  // onto an edge cell.
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns) return;
  cells_[index(row, column)] = cell{ch, attr};
  ++version_;
}

void text_screen::set_colour(int foreground, int background) { attr_ = attribute_of(foreground, background); }

void text_screen::place_cursor(int row, int column) {
  row_ = std::clamp(row, 1, screen_rows);
  column_ = std::clamp(column, 1, screen_columns);
  pending_wrap_ = false;
  ++version_;
}

void text_screen::put_char(uint8_t ch) {
  // The wrap put off at column 80 happens now that another character has come.
  if (pending_wrap_) {
    pending_wrap_ = false;
    column_ = 1;
    if (row_ == screen_rows) {
      scroll_up();
    } else {
      ++row_;
    }
  }
  cells_[index(row_, column_)] = cell{ch, attr_};
  if (column_ == screen_columns) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void text_screen::write(std::string_view text) {
  for (char c : text) put_char(uint8_t(c));
  ++version_;
}

void text_screen::new_line() {
  // Dropping the pending wrap makes a line of exactly 80 characters advance one row, not two.
  pending_wrap_ = false;
  column_ = 1;
  if (row_ == screen_rows) {
    scroll_up();
  } else {
    ++row_;
  }
  ++version_;
}

void text_screen::write_line(std::string_view text) {
  write(text);
  new_line();
}

void text_screen::clear() {
  cells_.fill(cell{' ', attr_});
  row_ = 1;
  column_ = 1;
  pending_wrap_ = false;
  ++version_;
}

void text_screen::scroll_up() {
  // The forward move is sound although the ranges overlap, because the destination starts before
  // the source.
  std::move(cells_.begin() + screen_columns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - screen_columns, cells_.end(), cell{' ', attr_});
  ++version_;
}

std::string text_screen::row_text(int row) const {
  std::string out(screen_columns, ' ');
  for (int c = 1; c <= screen_columns; ++c) out[c - 1] = char(at(row, c).ch);
  return out;
}

std::string text_screen::row_utf8(int row) const { return cp437_to_utf8(row_text(row)); }

std::string text_screen::text(int row, int column, int length) const {
  std::string bytes;
  // Stops at column 80, so text never runs on into the next row.
  for (int c = column; c < column + length && c <= screen_columns; ++c) bytes += char(at(row, c).ch);
  return cp437_to_utf8(bytes);
}

}  // namespace k1
