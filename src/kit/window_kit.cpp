// Set-up of the kit and the operations on numbered windows.
#include "kit/window_kit.h"

#include <algorithm>

#include "kit/kit_state.h"

namespace k1 {
namespace {

namespace adapter {
constexpr int16_t monochrome = 1;
constexpr int16_t vga = 3;
}  // namespace adapter
namespace display {
constexpr int16_t monochrome = 1;
constexpr int16_t colour = 2;
}  // namespace display
constexpr int16_t monochrome_video_mode = 7;

constexpr int mouse_units_per_cell = 8;
// Positions count from 0, so the limit is the last unit of the last cell: 80 columns would give
// 639.
constexpr int mouse_x_limit = screen_columns * mouse_units_per_cell - 1;
constexpr int mouse_y_limit = screen_rows * mouse_units_per_cell - 1;

// A confinement range put in order and onto the screen.
void confine(int lowest, int highest, int limit, int& low, int& high, int& position) {
  // The order is put right before clamping: 700 and 100 against a limit of 639 become 100 to 639.
  // The position is then pulled inside, so it never stays outside a new range.
  if (lowest > highest) std::swap(lowest, highest);
  low = std::clamp(lowest, 0, limit);
  high = std::clamp(highest, 0, limit);
  position = std::clamp(position, low, high);
}

}  // namespace

// Copies of a kit share this state, so a window opened through one is open in the others.
window_kit::window_kit(machine& m) : m_(m), impl_(std::make_shared<impl>()) {}

// Replaces the contents, not the shared object, so copies see the reset too. Windows, options and
// the monochrome flag start over, and no screen cells are restored here.
void window_kit::init_windows(int16_t) { *impl_ = impl{}; }

void window_kit::get_display_info(int16_t& adapter_kind, int16_t& display_kind, int16_t& columns, int16_t& rows,
                                  int16_t& video_mode) {
  video_mode = int16_t(m_.terminal().video_mode());
  const bool mono = video_mode == monochrome_video_mode;
  adapter_kind = mono ? adapter::monochrome : adapter::vga;
  display_kind = mono ? display::monochrome : display::colour;
  columns = screen_columns;
  rows = screen_rows;
}

void window_kit::set_mono_attributes(int16_t flag) { impl_->mono = flag != 0; }

int16_t window_kit::set_window_option(int16_t option, int16_t value) {
  // The option number is used directly as the index below, so this check is what keeps it in
  // range.
  if (option < first_option || option > last_option) return kit_errors::bad_option;
  impl_->options[size_t(option)] = value;
  return 0;
}

void window_kit::set_mouse_x_range(int16_t lowest, int16_t highest) {
  confine(lowest, highest, mouse_x_limit, m_.mouse.x_low, m_.mouse.x_high, m_.mouse.x);
}

void window_kit::set_mouse_y_range(int16_t lowest, int16_t highest) {
  confine(lowest, highest, mouse_y_limit, m_.mouse.y_low, m_.mouse.y_high, m_.mouse.y);
}

void window_kit::show_mouse() { m_.mouse.visible = true; }
void window_kit::hide_mouse() { m_.mouse.visible = false; }

bool window_kit::is_open(int16_t number) const { return impl::valid_number(number) && impl_->window(number).open; }

int16_t window_kit::open_window(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
                                int16_t attribute, const std::string& title, std::span<int16_t> save_area,
                                int16_t window) {
  if (!impl::valid_number(window)) return kit_errors::bad_window_number;
  window_record& w = impl_->window(window);
  if (w.open) return kit_errors::already_open;
  const rect box{left, top, right, bottom};
  window_look look{.style = style & 0xFF, .attr = uint8_t(attribute), .title = title};
  // Up to here neither the record nor the memory of the last closed window has changed, so a
  // refused open leaves both as they were.
  if (const int16_t failure = check_window(box, look, save_area.size()); failure != 0) return failure;
  const impl::closed_window& closed = impl_->last_closed;
  const bool shadow = (look.style & style_bits::shadow) != 0;
  // True when this window repeats the one just closed, in box, shadow, frame kind and attribute,
  // and no frame has been shown since, so the user has not seen it gone. A covered area differing
  // from the box is how the old shadow is recognised. `closed` refers to `last_closed` itself, so
  // this must be worked out before `valid` is cleared.
  look.still_shown = closed.valid && closed.frames_shown == m_.screen.frames_shown() && closed.box == box &&
                     (closed.covered != closed.box) == shadow && closed.kind == (look.style & style_bits::frame_kind) &&
                     closed.attr == look.attr;
  // The memory serves a single open; a second window cannot match the same close.
  impl_->last_closed.valid = false;
  open_record(m_, impl_->mono, w, box, look, save_area);
  return window;
}

int16_t window_kit::close_window(int16_t window) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  // Copied before close_record works on the window, because the next open_window compares against
  // these values.
  impl_->last_closed = {w->box, w->covered, w->kind, w->attr, m_.screen.frames_shown(), true};
  close_record(m_.screen, *w);
  return window;
}

// Unlike close_window, this forgets the window without putting back the screen under it, and it
// leaves the memory of the last closed window alone.
int16_t window_kit::drop_window(int16_t window) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  *w = window_record{};
  return window;
}

int16_t window_kit::clear_window(int16_t window) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  painter paint(m_.screen, impl_->mono);
  clear_interior(paint, *w);
  return window;
}

int16_t window_kit::set_window_wrap(int16_t window, int16_t mode) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  // Tested before the cast, so a refused mode leaves the window's wrap as it was.
  if (mode != int16_t(wrap_mode::immediate) && mode != int16_t(wrap_mode::drop)) return kit_errors::bad_option;
  w->wrap = wrap_mode(mode);
  return window;
}

int16_t window_kit::print_in_window(int16_t window, const std::string& text) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  painter paint(m_.screen, impl_->mono);
  print_text(paint, *w, text);
  return window;
}

int16_t window_kit::print_centered(int16_t window, int16_t row, int16_t attribute, const std::string& text) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  // Rows count from 0 within the interior, so a height of 5 accepts 0 to 4.
  if (row < 0 || row >= w->interior.height()) return kit_errors::bad_rectangle;
  painter paint(m_.screen, impl_->mono);
  // Attribute 0 stands for the window's own colours, so it cannot be asked for as a colour here.
  print_centered_text(paint, *w, row, attribute == 0 ? w->attr : uint8_t(attribute), text);
  return window;
}

}  // namespace k1
