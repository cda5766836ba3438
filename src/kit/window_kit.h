#pragma once
// The window kit: numbered framed windows that save and restore the screen
// under them, polled light-bar menus, a two-button dialog, printing into
// windows, mouse confinement and a directory search. Failures are silent:
// the operation draws nothing and writes a negative code into the handle.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/scrolling_list.h"
#include "platform/machine/machine.h"

namespace k1 {

namespace kit_errors {
constexpr int16_t bad_window_number = -1;
constexpr int16_t already_open = -2;
constexpr int16_t not_open = -3;
constexpr int16_t title_too_long = -5;
constexpr int16_t bad_rectangle = -6;
constexpr int16_t bad_option = -15;
}  // namespace kit_errors

constexpr int max_windows = 16;

// Where a light-bar menu sits in its window and how it behaves.
struct menu_layout {
  int16_t column = 0;  // interior column of the item area's frame, from 0
  int16_t row = 0;     // interior row of the frame, from 0
  int16_t item_width = 10;
  int16_t rows_per_column = 1;
  int16_t visible_columns = 1;
  int16_t frame_attribute = 49;
  int16_t scroll_attribute = 0;
  int16_t flags = 3;  // bit 0: return at once when idle; bit 1: first-letter jump
};

// What passes between a menu and its caller from one call to the next.
struct menu_state {
  int16_t current = 1;  // 1-based highlighted item
  int16_t status = 1;   // in: 1 draw, 0/2 read only; out: 0 idle, 1 chosen, 2 other key, -1 failure
  int16_t key = 0;      // with status 2: character code, or scan code x 256
};

class window_kit {
 public:
  explicit window_kit(machine& m);

  void init_windows(int16_t mode);
  void get_display_info(int16_t& adapter, int16_t& display, int16_t& columns, int16_t& rows, int16_t& video_mode);
  void set_mono_attributes(int16_t flag);
  // Option 14: column, 15: row of every dialog's top-left corner (0 centres).
  // Returns 0, or bad_option for an option outside 1 to 27.
  int16_t set_window_option(int16_t option, int16_t value);
  void set_mouse_x_range(int16_t lowest, int16_t highest);
  void set_mouse_y_range(int16_t lowest, int16_t highest);
  void show_mouse();
  void hide_mouse();

  // Every window operation returns the window number, or on a failure the
  // negative code the kit would write into the caller's handle variable;
  // the screen is then unchanged.
  int16_t open_window(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style, int16_t attribute,
                      const std::string& title, std::span<int16_t> save_area, int16_t window);
  int16_t close_window(int16_t window);
  int16_t drop_window(int16_t window);
  int16_t clear_window(int16_t window);
  int16_t set_window_wrap(int16_t window, int16_t mode);
  int16_t print_in_window(int16_t window, const std::string& text);
  int16_t print_centered(int16_t window, int16_t row, int16_t attribute, const std::string& text);

  // On a window that is not open: draws nothing, status -1, returns the code.
  // No items, or an item width, rows per column or visible columns below 1:
  // the same, with bad_rectangle.
  int16_t run_menu(int16_t window, const menu_layout& layout, menu_state& state, int16_t item_count,
                   std::span<const std::string> items);

  // Returns the chosen button, 1 or 2, after the screen under the box is
  // back. The box is moved onto the screen when the options place it off.
  int16_t button_dialog(const std::string& first, const std::string& second, int16_t frame_kind, int16_t attribute,
                        const std::string& message, int16_t message_lines, int16_t message_width,
                        int16_t button_attribute, std::span<int16_t> save_area);

  // Directory search: status 0 in = first match, 1 = next; out 1 found,
  // -1 no more files, -2 other failure, -3 empty pattern or short entry.
  // Entry: char 1 attribute, 2-3 time, 4-5 date, 6-9 size, 10-21 name; a
  // name of more than 12 characters runs on past character 21, whole.
  // The name in the entry is CP437 text as the screen shows it. The
  // directory is read as the matches are asked for: one made or removed
  // meanwhile may or may not be found.
  void find_file(const std::string& pattern, int16_t attributes, int16_t& status, std::string& entry);
  // The same search for a list of names: the entry gets its attribute and
  // name only, time, date and size keeping what they held, so no file is
  // looked at beyond its directory entry; `disk_name` gets the name as the
  // disk holds it, which opens the file even where the text could only
  // show it with "?".
  void find_file_name(const std::string& pattern, int16_t attributes, int16_t& status, std::string& entry,
                      std::string& disk_name);

  bool is_open(int16_t number) const;

  // A scrolling list (kit/scrolling_list.h) in an open window. Draws the
  // rows from the view's top; returns the window, or the failure code with
  // nothing drawn.
  int16_t draw_list(int16_t window, const list_area& area, const list_view& view, const list_item_text& text);
  // The rows the list has in the window; 0 when it is not open.
  int list_rows(int16_t window, const list_area& area) const;
  // The item shown under a screen cell; -1 for none.
  int32_t list_item_at(int16_t window, const list_area& area, const list_view& view, int row, int column) const;

 private:
  struct impl;
  std::optional<dir_entry> next_match(const std::string& pattern, int16_t attributes, int16_t& status,
                                      const std::string& entry);
  machine& m_;
  std::shared_ptr<impl> impl_;
};

// Reads one line typed at the text cursor, echoing it there; Enter ends it.
// No prompt character is shown. Runs no trap handler. The line stays on the
// cursor's row, ending before column 80 so the cursor always has a cell.
std::string line_entry(machine& m);

}  // namespace k1
