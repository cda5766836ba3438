#include "platform/machine/mouse_state.h"

#include <algorithm>

namespace k1 {
namespace {

constexpr int units_per_cell = 8;

// The unit of the span [first, first + 7] nearest to `low`, or nothing when
// no unit of the span lies in [low, high].
std::optional<int> unit_in_range(int first, int low, int high) {
  const int last = first + units_per_cell - 1;
  if (last < low || first > high) return std::nullopt;
  return std::clamp(first, low, high);
}

}  // namespace

std::optional<mouse_event> mouse_state::on_cell(mouse_action action, int column, int row) const {
  const std::optional<int> at_x = unit_in_range((column - 1) * units_per_cell, x_low, x_high);
  const std::optional<int> at_y = unit_in_range((row - 1) * units_per_cell, y_low, y_high);
  if (!at_x || !at_y) return std::nullopt;
  return mouse_event{action, *at_x, *at_y};
}

}  // namespace k1
