#include "platform/terminal/mouse_decoder.h"

#include <algorithm>
#include <optional>

#include "platform/screen/text_screen.h"

namespace k1 {
namespace {

constexpr int units_per_cell = 8;

int clamp_into(int value, int low, int high) { return low <= high ? std::clamp(value, low, high) : low; }

}  // namespace

std::vector<mouse_event> apply_mouse_report(const mouse_report& report, mouse_state& mouse) {
  std::vector<mouse_event> events;
  const int x = (report.column - 1) * units_per_cell;
  const int y = (report.row - 1) * units_per_cell;
  const bool on_screen =
      report.column >= 1 && report.column <= screen_columns && report.row >= 1 && report.row <= screen_rows;

  const int screen_x = clamp_into(x, 0, screen_columns * units_per_cell - 1);
  const int screen_y = clamp_into(y, 0, screen_rows * units_per_cell - 1);
  const int new_x = clamp_into(screen_x, mouse.x_low, mouse.x_high);
  const int new_y = clamp_into(screen_y, mouse.y_low, mouse.y_high);
  if (new_x != mouse.x || new_y != mouse.y) {
    mouse.x = new_x;
    mouse.y = new_y;
    events.push_back({mouse_action::move, new_x, new_y});
  }

  if (!on_screen) return events;
  const auto click = [&](mouse_action action) {
    if (const std::optional<mouse_event> e = mouse.on_cell(action, report.column, report.row)) events.push_back(*e);
  };
  if (report.pressed) click(mouse_action::press);
  if (report.released) click(mouse_action::release);
  return events;
}

}  // namespace k1
