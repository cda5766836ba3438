#pragma once
// The PC's 80 x 25 colour text screen as a plain value: cells of a CP437
// character and an attribute byte, a current colour and a text cursor.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace k1 {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
constexpr uint8_t attribute_of(int foreground, int background) {
  return uint8_t(((background & 0x07) << 4) | (foreground & 0x0F) | ((foreground & 0x10) << 3));
}
constexpr uint8_t resting_attribute = attribute_of(7, 0);

struct cell {
  uint8_t ch = ' ';
  uint8_t attr = resting_attribute;
  bool operator==(const cell&) const = default;
};

class text_screen {
 public:
  text_screen();

  // Rows and columns count from 1.
  const cell& at(int row, int column) const { return cells_[index(row, column)]; }
  cell& at(int row, int column) { return cells_[index(row, column)]; }
  void put(int row, int column, uint8_t ch, uint8_t attr);

  // Current colour for plain text: foreground 0-15 (16 adds blink), background 0-7.
  void set_colour(int foreground, int background);
  void set_attribute(uint8_t attr) { attr_ = attr; }
  uint8_t attribute() const { return attr_; }

  void place_cursor(int row, int column);
  int cursor_row() const { return row_; }
  // A cursor left pending after column 80 reports column 80.
  int cursor_column() const { return pending_wrap_ ? screen_columns : column_; }
  bool cursor_shown() const { return cursor_shown_; }
  void show_cursor(bool shown) { cursor_shown_ = shown; }

  // Writes CP437 text at the cursor in the current colour. Writing into
  // column 80 leaves the cursor pending there: a line end then moves to the
  // next row once, and only a further character wraps to the next row.
  void write(std::string_view text);
  void write_line(std::string_view text);
  void new_line();
  void clear();
  void scroll_up();

  // Readback for tests and presenters.
  std::string row_text(int row) const;  // CP437 bytes, 80 of them
  std::string row_utf8(int row) const;
  std::string text(int row, int column, int length) const;  // UTF-8

  // Bumped on every change; lets a presenter skip unchanged frames.
  uint64_t version() const { return version_; }

  // The frames a host has shown of this screen: each present counts one,
  // so the window kit can tell whether the terminal still shows a window
  // it has just closed. Showing the screen does not change it.
  void note_shown() const { ++frames_shown_; }
  uint64_t frames_shown() const { return frames_shown_; }

  const std::array<cell, screen_rows * screen_columns>& cells() const { return cells_; }

 private:
  static int index(int row, int column);
  void put_char(uint8_t ch);

  std::array<cell, screen_rows * screen_columns> cells_{};
  uint8_t attr_ = resting_attribute;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  bool cursor_shown_ = false;  // line entry shows it while it reads
  uint64_t version_ = 0;
  mutable uint64_t frames_shown_ = 0;
};

}  // namespace k1
