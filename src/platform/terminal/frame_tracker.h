#pragma once
// What the terminal shows now, so a present sends only the cells that
// changed. The mouse pointer is part of what is shown, never of the screen.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine/host.h"
#include "platform/screen/text_screen.h"

namespace k1 {

struct shown_cell {
  cell c;
  bool pointer = false;  // drawn highlighted: the mouse pointer is on it
  bool operator==(const shown_cell&) const = default;
};

class frame_tracker {
 public:
  // Cells (row * 80 + column, from 0) that differ from what was last
  // shown; from then on the new frame counts as shown.
  std::vector<int> changes(const text_screen& screen, const mouse_state& mouse);

  const shown_cell& shown(int index) const { return shown_[index]; }

  // After the terminal lost what it showed (a resize, a notice drawn over
  // it): the next changes() lists every cell.
  void invalidate() { valid_ = false; }

 private:
  std::array<shown_cell, screen_rows * screen_columns> shown_{};
  bool valid_ = false;
  const text_screen* last_screen_ = nullptr;
  uint64_t last_version_ = 0;
  int last_pointer_ = -1;
};

// The cell index the pointer covers, -1 when it is not shown.
int pointer_cell(const mouse_state& mouse);

}  // namespace k1
