// One line typed at the text cursor.
#include <optional>

#include "kit/key_characters.h"
#include "kit/window_kit.h"

namespace k1 {
namespace {

constexpr uint8_t first_printable = 32;

bool typed_character(const key_event& key) { return key.ch >= first_printable && key.ch != delete_character; }

void erase_last(text_screen& screen, int row, int column) {
  screen.place_cursor(row, column);
  screen.write(" ");
  screen.place_cursor(row, column);
}

// Shows the text cursor while the line is read and hides it after, also
// when the wait is left by an exception.
struct shown_cursor {
  text_screen& screen;
  explicit shown_cursor(text_screen& s) : screen(s) { screen.show_cursor(true); }
  ~shown_cursor() { screen.show_cursor(false); }
  shown_cursor(const shown_cursor&) = delete;
  shown_cursor& operator=(const shown_cursor&) = delete;
};

}  // namespace

std::string line_entry(machine& m) {
  text_screen& screen = m.screen;
  const int row = screen.cursor_row();
  const int start = screen.cursor_column();
  // The line stays on its row and leaves the cursor a cell after it.
  const size_t room = size_t(screen_columns - start);
  shown_cursor cursor(screen);
  std::string line;
  for (;;) {
    m.pump();
    m.keys.flush_mouse();
    const std::optional<key_event> key = m.keys.take_key();
    if (!key) {
      m.wait_for_input(never);
      continue;
    }
    if (key->ch == enter_character) return line;
    if (key->ch == backspace_character) {
      if (!line.empty()) {
        line.pop_back();
        erase_last(screen, row, start + int(line.size()));
      }
      continue;
    }
    if (typed_character(*key) && line.size() < room) {
      line.push_back(char(key->ch));
      screen.write(std::string(1, char(key->ch)));
    }
  }
}

}  // namespace k1
