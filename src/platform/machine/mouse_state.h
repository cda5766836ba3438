#pragma once
// The PC mouse driver's pointer: its position in mouse units (8 per text
// column or row) and the ranges the program confines it to.
#include <optional>

#include "platform/input/key_event.h"

namespace k1 {

// Where the mouse pointer is and whether it is shown. The pointer is drawn
// over the screen by the presenter; it never enters the screen's cells.
struct mouse_state {
  bool present = false;  // a mouse (terminal mouse reporting) is available
  bool visible = false;
  int x = 0;
  int y = 0;
  int x_low = 0, x_high = 639;
  int y_low = 0, y_high = 199;
  bool in_range(int px, int py) const { return px >= x_low && px <= x_high && py >= y_low && py <= y_high; }

  // A button event on a cell (column and row from 1), or nothing when the
  // cell lies outside the ranges. A terminal only knows the cell, which
  // covers 8 x 8 units, and the ranges the program sets need not fall on
  // cell edges: the cell counts when any of its units is in range, and the
  // event goes to its top-left unit pulled into the ranges, which keeps it
  // on the same cell.
  std::optional<mouse_event> on_cell(mouse_action action, int column, int row) const;
};

}  // namespace k1
