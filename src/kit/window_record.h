#pragma once
// One window of the kit: where it is, what it saved from under it, where
// its print position stands; and the operations on it that do not depend
// on its number.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/painter.h"
#include "platform/machine/machine.h"

namespace k1 {

namespace style_bits {
constexpr int frame_kind = 0x0F;
constexpr int shadow = 0x10;
constexpr int grow = 0x80;
}  // namespace style_bits

// How characters beyond an interior line's last column are handled.
enum class wrap_mode { immediate = 0, drop = 1 };

struct window_record {
  bool open = false;
  rect box;      // the rectangle the window was opened with
  rect covered;  // box plus its shadow: the cells saved under it
  int kind = 0;
  uint8_t attr = 0;
  rect interior;               // the print area; empty for a frame with nothing inside
  std::vector<int16_t> saved;  // cells under `covered`, row by row
  int print_row = 0;           // interior row, from 0
  int print_column = 0;        // interior column, from 0
  wrap_mode wrap = wrap_mode::immediate;
  int pressed_item = 0;  // the menu item a held mouse button went down on
};

// What a window needs besides its number: the screen and the look.
struct window_look {
  int style = 0;
  uint8_t attr = 0;
  std::string_view title;  // CP437
  // The terminal still shows a window of this rectangle and look, closed
  // since the last frame: the window is drawn in place without growing.
  bool still_shown = false;
};

// The number of save-area elements a window of this rectangle and style needs.
size_t save_area_needed(const rect& box, int style);

// Checks everything but the number and the open state; 0 when the window
// can be opened, else the kit's failure code.
int16_t check_window(const rect& box, const window_look& look, size_t save_area_size);

// Saves the cells under the window into `save_area` (and the record),
// draws it, growing from the centre when its style says so. The window
// must have passed check_window.
void open_record(machine& m, bool mono, window_record& w, const rect& box, const window_look& look,
                 std::span<int16_t> save_area);

// Puts the saved cells back and frees the record.
void close_record(text_screen& screen, window_record& w);

void clear_interior(painter& paint, window_record& w);
void print_text(painter& paint, window_record& w, std::string_view text);
void print_centered_text(painter& paint, const window_record& w, int row, uint8_t attr, std::string_view text);

}  // namespace k1
