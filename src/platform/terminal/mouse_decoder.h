#pragma once
// Terminal mouse reports as the PC mouse driver's position and events.
// Pure: the host turns curses' MEVENT into a report and hands it here.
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
};

// Moves the pointer like a PC mouse driver: 8 units per cell, kept inside
// the confinement ranges. A press or release lands on its cell as
// mouse_state::on_cell places it, and is ignored outside the screen or the
// ranges; a move is reported only when the pointer actually moves.
std::vector<mouse_event> apply_mouse_report(const mouse_report& report, mouse_state& mouse);

}  // namespace k1
