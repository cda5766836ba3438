// The kit's two-button dialog box.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/frames.h"
#include "kit/key_characters.h"
#include "kit/kit_state.h"
#include "kit/window_kit.h"

namespace k1 {
namespace {

constexpr int rows_besides_message = 6;
constexpr int columns_besides_message = 2;
constexpr int button_label_from_bottom = 2;  // the third row from the bottom
constexpr int button_gap = 1;

// Where the box goes: at the dialog options, or centred where an option
// is 0, and always wholly on the screen.
rect dialog_box(int width, int height, int column_option, int row_option) {
  // The size is clamped before the position, because the limits for left and top are computed from
  // it: a box wider than the screen would give std::clamp an upper bound below 1, which is
  // undefined. As an example of centring, a 30-column box on 80 columns gets left = 50 / 2 + 1 =
  // 26 and right = 55.
  width = std::clamp(width, 3, screen_columns);
  height = std::clamp(height, rows_besides_message, screen_rows);
  int left = column_option > 0 ? column_option : (screen_columns - width) / 2 + 1;
  int top = row_option > 0 ? row_option : (screen_rows - height) / 2 + 1;
  left = std::clamp(left, 1, screen_columns - width + 1);
  top = std::clamp(top, 1, screen_rows - height + 1);
  return {left, top, left + width - 1, top + height - 1};
}

// The message's lines, split where the kit's printing would start a new one.
std::vector<std::string_view> message_lines_of(std::string_view message) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // The pass at i == size pushes the last line, so an empty message yields one empty line and
  // "A~B" yields two. A "\r\n" pair counts as two breaks, with an empty line between. The views
  // point into the message, which must outlive them.
  for (size_t i = 0; i <= message.size(); ++i) {
    if (i == message.size() || message[i] == '\r' || message[i] == '\n' || message[i] == '~') {
      lines.push_back(message.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

// Lays the buttons out once, then draws and hit-tests from the same rectangles, so a click matches
// what is on screen. The painter, the window record and the label text are borrowed and must
// outlive the object.
class two_buttons {
 public:
  two_buttons(painter& paint, const window_record& box, std::array<std::string_view, 2> labels, uint8_t attr)
      : paint_(paint), box_(box), labels_(labels), attr_(attr) {
    const int label_row = box.box.bottom - button_label_from_bottom;
    // Each label is widened by its two frame columns. "Ok" and "Cancel" need 4 + 1 + 8 = 13
    // columns; an interior of 28 leaves a margin of 15, 8 to the left and 7 to the right.
    const int total = int(labels[0].size()) + 2 + button_gap + int(labels[1].size()) + 2;
    // Labels too wide for the interior start at its left edge, and drawing clips the rest.
    const int margin = std::max(0, box.interior.width() - total);
    // The spare column of an odd margin goes to the left.
    int left = box.interior.left + (margin + 1) / 2;
    for (size_t b = 0; b < 2; ++b) {
      const int right = left + int(labels[b].size()) + 1;
      buttons_[b] = {left, label_row - 1, right, label_row + 1};
      left = right + 1 + button_gap;
    }
  }

  void draw(int highlighted_button) {
    // Both buttons are redrawn, so the one that loses the highlight returns to its plain
    // attribute.
    for (size_t b = 0; b < 2; ++b) {
      const uint8_t attr = int(b) + 1 == highlighted_button ? highlighted(attr_) : attr_;
      draw_frame(paint_, buttons_[b], single_frame, attr, box_.interior);
      paint_.text(box_.interior, buttons_[b].top + 1, buttons_[b].left + 1, labels_[b], attr);
    }
  }

  // 1 or 2 for the button drawn over the cell, 0 for none.
  int button_at(int row, int column) const {
    // The interior test keeps the clipped part of a button from answering clicks.
    for (size_t b = 0; b < 2; ++b)
      if (buttons_[b].contains(row, column) && box_.interior.contains(row, column)) return int(b) + 1;
    return 0;
  }

 private:
  painter& paint_;
  const window_record& box_;
  std::array<std::string_view, 2> labels_;
  uint8_t attr_;
  std::array<rect, 2> buttons_{};
};

// Closes the dialog's window however the wait ends, so the screen under
// it always comes back.
struct dialog_closer {
  text_screen& screen;
  window_record& w;
  ~dialog_closer() {
    if (w.open) close_record(screen, w);
  }
};

}  // namespace

// Returns 1 for the first button or 2 for the second. There is no cancel result: keys other than
// Enter, Space and the left and right arrows are ignored.
int16_t window_kit::button_dialog(const std::string& first, const std::string& second, int16_t frame_kind,
                                  int16_t attribute, const std::string& message, int16_t message_lines,
                                  int16_t message_width, int16_t button_attribute, std::span<int16_t> save_area) {
  const int lines = std::max<int>(0, message_lines);
  const rect box = dialog_box(message_width + columns_besides_message, lines + rows_besides_message,
                              impl_->options[dialog_column_option], impl_->options[dialog_row_option]);
  const window_look look{.style = frame_kind & style_bits::frame_kind, .attr = uint8_t(attribute), .title = {}};

  // A save area too small for the box must not cost the screen under it.
  std::vector<int16_t> own_area;
  if (save_area.size() < save_area_needed(box, look.style)) {
    own_area.resize(save_area_needed(box, look.style));
    save_area = own_area;
  }
  window_record& w = impl_->windows[dialog_slot];
  // The dialog slot is shared by all calls, so a window still open in it is closed before the
  // record is reused.
  if (w.open) close_record(m_.screen, w);
  open_record(m_, impl_->mono, w, box, look, save_area);
  // Declared after own_area, so it is destroyed first and the window closes while that buffer
  // still exists.
  dialog_closer closer{m_.screen, w};

  painter paint(m_.screen, impl_->mono);
  const std::vector<std::string_view> texts = message_lines_of(message);
  // With message_lines at 0 the first line is still printed, in the row that is otherwise blank
  // above the buttons. Lines beyond the requested count are dropped.
  for (int row = 0; row < std::min<int>(std::max(lines, 1), int(texts.size())); ++row)
    if (row < w.interior.height()) print_centered_text(paint, w, row, w.attr, texts[size_t(row)]);

  two_buttons buttons(paint, w, {first, second}, uint8_t(button_attribute));
  int current = 1;
  int pressed = 0;
  buttons.draw(current);
  for (;;) {
    m_.pump();
    if (const std::optional<key_event> key = m_.keys.take_key()) {
      if (key->ch == enter_character || key->ch == space_character) return int16_t(current);
      if (key->ch == 0 && (key->scan == scan::left || key->scan == scan::right)) {
        // Swaps 1 and 2, so either arrow moves to the other button and wraps.
        current = 3 - current;
        buttons.draw(current);
      }
      continue;
    }
    if (const std::optional<mouse_event> ev = m_.keys.take_mouse()) {
      if (ev->action == mouse_action::move || !m_.mouse.in_range(ev->x, ev->y)) continue;
      const int button = buttons.button_at(ev->row(), ev->column());
      if (ev->action == mouse_action::press) {
        // A press moves the highlight but chooses nothing yet; a press outside both buttons stores
        // 0.
        pressed = button;
        if (button != 0 && button != current) {
          current = button;
          buttons.draw(current);
        }
        continue;
      }
      // The release must land on the button that was pressed. Pressing 1 and releasing over 2
      // clears the press and keeps the dialog open.
      if (button != 0 && button == pressed) return int16_t(button);
      pressed = 0;
      continue;
    }
    // Reached only when neither queue had an event, so queued input is used up before the loop
    // waits.
    m_.wait_for_input(never);
  }
}

}  // namespace k1
