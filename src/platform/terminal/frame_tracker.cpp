/*
 * Compares the screen and pointer with a copy of the last frame and returns the indexes of
 * differing cells, updating the copy as it goes.
 */
#include "platform/terminal/frame_tracker.h"

#include <algorithm>

namespace k1 {

int pointer_cell(const mouse_state& mouse) {
  if (!mouse.present || !mouse.visible) return -1;
  const int column = std::clamp(mouse.x / 8, 0, screen_columns - 1);
  const int row = std::clamp(mouse.y / 8, 0, screen_rows - 1);
  return row * screen_columns + column;
}

std::vector<int> frame_tracker::changes(const text_screen& screen, const mouse_state& mouse) {
  const int pointer = pointer_cell(mouse);
  std::vector<int> changed;
  // The address is compared as well because different screens can have equal version numbers.
  if (valid_ && last_screen_ == &screen && last_version_ == screen.version() && last_pointer_ == pointer) {
    return changed;
  }
  const auto& cells = screen.cells();
  for (int i = 0; i < int(cells.size()); ++i) {
    const shown_cell now{cells[i], i == pointer};
    // Without a valid frame, each cell is listed even if it matches the copy.
    if (!valid_ || shown_[i] != now) {
      shown_[i] = now;
      changed.push_back(i);
    }
  }
  valid_ = true;
  last_screen_ = &screen;
  last_version_ = screen.version();
  last_pointer_ = pointer;
  return changed;
}

}  // namespace k1
