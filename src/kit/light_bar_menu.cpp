// Polled light-bar menus in an open window.
#include <algorithm>
#include <optional>

#include "kit/frames.h"
#include "kit/key_characters.h"
#include "kit/kit_state.h"
#include "kit/window_kit.h"
#include "platform/screen/cp437.h"

namespace k1 {
namespace {

namespace menu_flags {
// Besides ending an idle call, this bit decides whether an unhandled key is reported to the caller
// or dropped.
constexpr int return_when_idle = 1;
constexpr int first_letter_jump = 2;
}  // namespace menu_flags

namespace menu_status {
// The same numbers travel both ways: a caller passing back `chosen` asks for a full redraw, while
// `idle` or `other_key` resumes the menu already on screen.
constexpr int16_t idle = 0;
constexpr int16_t chosen = 1;
constexpr int16_t other_key = 2;
constexpr int16_t failed = -1;
}  // namespace menu_status

constexpr uint8_t first_jump_character = '0';
constexpr uint8_t last_jump_character = 'z';

uint8_t folded(uint8_t ch) { return (ch >= 'A' && ch <= 'Z') ? uint8_t(ch - 'A' + 'a') : ch; }
// The range goes by character code, so punctuation between the digits and letters, such as ':' or
// '_', counts too.
bool jump_character(uint8_t ch) { return ch >= first_jump_character && ch <= last_jump_character; }

// The first character of an item text that a jump key can name, 0 for none.
uint8_t jump_character_of(const std::string& text) {
  // Leading blanks and brackets lie below '0' and are skipped, so " (Open)" is named by 'O'.
  for (const char c : text)
    if (jump_character(uint8_t(c))) return uint8_t(c);
  return 0;
}

// Items count from 1 and fill a page column by column, top to bottom. The window, layout and items
// are held by reference, so a bar must not outlive the run_menu call that builds it.
class light_bar {
 public:
  light_bar(painter& paint, const window_record& w, const menu_layout& layout, int count,
            std::span<const std::string> items)
      : paint_(paint), w_(w), layout_(layout), count_(count), items_(items) {
    const int left = w.interior.left + layout.column;
    const int top = w.interior.top + layout.row;
    // Corners are inclusive and lie one cell outside the items: with left 5 and two columns of
    // width 10, items take columns 6 to 25 and the right edge is 26.
    frame_ = {left, top, left + layout.visible_columns * layout.item_width + 1, top + layout.rows_per_column + 1};
    page_size_ = layout.visible_columns * layout.rows_per_column;
    // Rounds up, so 13 items at 6 a page make 3 pages. It divides by the page size, so usable()
    // has to pass first.
    pages_ = (count + page_size_ - 1) / page_size_;
  }

  void draw_all(int current) {
    draw_frame(paint_, frame_, double_frame, uint8_t(layout_.frame_attribute), w_.interior);
    const int page = page_of(current);
    // Slots past the last item are drawn too, as blanks, which wipes what a fuller page left
    // there.
    for (int slot = 0; slot < page_size_; ++slot) {
      const int item = page * page_size_ + slot + 1;
      draw_item(item, item == current);
    }
    if (pages_ > 1) draw_scroll_track(page);
  }

  void move_highlight(int from, int to) {
    if (from == to) return;
    if (page_of(from) != page_of(to)) {
      draw_all(to);
      return;
    }
    draw_item(from, false);
    draw_item(to, true);
  }

  // Where a navigation key moves the light bar; nothing for another key.
  std::optional<int> move_for_key(int current, const key_event& key) const {
    // A key that carries a character is never navigation, whatever its scan code.
    if (key.ch != 0) return std::nullopt;
    const int rows = layout_.rows_per_column;
    const int page = page_of(current);
    switch (key.scan) {
      case scan::up: return std::max(1, current - 1);
      case scan::down: return std::min(count_, current + 1);
      // Left and Right jump one column's worth of items and may cross a page: with 5 rows, item 7
      // of 10 goes right to 10, not 12.
      case scan::left: return std::max(1, current - rows);
      case scan::right: return std::min(count_, current + rows);
      case scan::home: return 1;
      case scan::end: return count_;
      // On the first page this answers `current`, not nothing, so the key still counts as handled.
      // With 6 a page, item 9 goes to 1.
      case scan::page_up: return page > 0 ? (page - 1) * page_size_ + 1 : current;
      case scan::page_down: return page + 1 < pages_ ? (page + 1) * page_size_ + 1 : current;
      default: return std::nullopt;
    }
  }

  // The next item after `current`, wrapping around, that the key names; 0 for none.
  int item_named_by(int current, uint8_t ch) const {
    // The last step comes back to `current`, so a sole match names itself. With 5 items and
    // current 4, the order is 5, 1, 2, 3, 4.
    for (int step = 1; step <= count_; ++step) {
      const int item = (current - 1 + step) % count_ + 1;
      const uint8_t first = jump_character_of(text_of(item));
      if (first != 0 && folded(first) == folded(ch)) return item;
    }
    return 0;
  }

  // The item drawn under a screen cell of the page showing `current`; 0 for none.
  int item_at(int current, int row, int column) const {
    const rect items{frame_.left + 1, frame_.top + 1, frame_.right - 1, frame_.bottom - 1};
    // Drawing is clipped to the interior, so a cell outside it shows no item and must not hit one.
    if (!items.contains(row, column) || !w_.interior.contains(row, column)) return 0;
    // The division must come first to give a whole column: offset 12 at width 10 is column 1, and
    // with 5 rows and row offset 2 the slot is 7.
    const int slot = (column - items.left) / layout_.item_width * layout_.rows_per_column + (row - items.top);
    const int item = page_of(current) * page_size_ + slot + 1;
    return item <= count_ ? item : 0;
  }

 private:
  int page_of(int item) const { return (item - 1) / page_size_; }

  // The span may hold fewer texts than the item count; the items without one show as blanks.
  const std::string& text_of(int item) const {
    static const std::string none;
    const auto index = size_t(item - 1);
    return item >= 1 && item <= count_ && index < items_.size() ? items_[index] : none;
  }

  void draw_item(int item, bool current) {
    const int slot = (item - 1) % page_size_;
    const int row = frame_.top + 1 + slot % layout_.rows_per_column;
    const int column = frame_.left + 1 + slot / layout_.rows_per_column * layout_.item_width;
    // Cut or padded to the exact width, so the bar has an even length and covers the old text.
    std::string shown = text_of(item).substr(0, size_t(layout_.item_width));
    shown.resize(size_t(layout_.item_width), ' ');
    paint_.text(w_.interior, row, column, shown, current ? swapped_colours(w_.attr) : w_.attr);
  }

  // Along the bottom edge: the track, and a block for the page shown.
  void draw_scroll_track(int page) {
    static const uint8_t track = uint8_t(cp("░")[0]);
    static const uint8_t thumb = uint8_t(cp("█")[0]);
    const int length = frame_.width() - 2;
    // For page 1 of 3 on a track of 20, the block starts at 6 and is 6 long.
    const int thumb_start = page * length / pages_;
    const int thumb_length = std::max(1, length / pages_);
    for (int i = 0; i < length; ++i) {
      const bool on_thumb = i >= thumb_start && i < thumb_start + thumb_length;
      paint_.put_clipped(w_.interior, frame_.bottom, frame_.left + 1 + i, on_thumb ? thumb : track,
                         uint8_t(on_thumb ? layout_.frame_attribute : layout_.scroll_attribute));
    }
  }

  painter& paint_;
  const window_record& w_;
  const menu_layout& layout_;
  int count_;
  std::span<const std::string> items_;
  rect frame_;
  int page_size_ = 1;
  int pages_ = 1;
};

// Keeps zero out of the divisors in light_bar and gives the clamp in run_menu a valid range.
bool usable(const menu_layout& layout, int count) {
  return count >= 1 && layout.item_width >= 1 && layout.rows_per_column >= 1 && layout.visible_columns >= 1 &&
         layout.column >= 0 && layout.row >= 0;
}

}  // namespace

int16_t window_kit::run_menu(int16_t window, const menu_layout& layout, menu_state& state, int16_t item_count,
                             std::span<const std::string> items) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) {
    state.status = menu_status::failed;
    return failure;
  }
  if (!usable(layout, item_count)) {
    state.status = menu_status::failed;
    return kit_errors::bad_rectangle;
  }
  painter paint(m_.screen, impl_->mono);
  light_bar bar(paint, *w, layout, item_count, items);

  // An item number that had to be clamped forces a redraw, since the bar on screen may not match
  // it.
  const int16_t asked = state.current;
  state.current = std::clamp<int16_t>(state.current, 1, item_count);
  // The pressed item lives in the window record because press and release can fall in separate
  // polled calls; a fresh menu forgets an old press.
  if (state.status == menu_status::chosen) w->pressed_item = 0;
  if (state.status == menu_status::chosen || state.current != asked) bar.draw_all(state.current);

  const auto finish = [&](int16_t status, int16_t key) {
    state.status = status;
    state.key = key;
    return window;
  };
  // The bar is repainted first, while `state.current` still names the item to unhighlight.
  const auto move_to = [&](int item) {
    bar.move_highlight(state.current, item);
    state.current = int16_t(item);
  };

  // Each turn takes one event, keys before mouse, and the menu counts as idle only when both
  // queues gave nothing.
  for (;;) {
    m_.pump();
    if (const std::optional<key_event> key = m_.keys.take_key()) {
      if (const std::optional<int> to = bar.move_for_key(state.current, *key)) {
        move_to(*to);
        continue;
      }
      if (key->ch == enter_character) return finish(menu_status::chosen, 0);
      if ((layout.flags & menu_flags::first_letter_jump) && jump_character(key->ch)) {
        if (const int named = bar.item_named_by(state.current, key->ch); named != 0) {
          move_to(named);
          continue;
        }
      }
      if (layout.flags & menu_flags::return_when_idle) return finish(menu_status::other_key, key->code());
      continue;
    }
    if (const std::optional<mouse_event> ev = m_.keys.take_mouse()) {
      if (ev->action == mouse_action::move || !m_.mouse.in_range(ev->x, ev->y)) continue;
      const int item = bar.item_at(state.current, ev->row(), ev->column());
      if (ev->action == mouse_action::press) {
        w->pressed_item = item;
        if (item != 0) move_to(item);
        continue;
      }
      // Only a release on the item that was pressed chooses it: pressing 3 and releasing on 4
      // leaves the bar on 3 and the menu running.
      const bool released_on_pressed = item != 0 && item == w->pressed_item;
      w->pressed_item = 0;
      if (released_on_pressed) return finish(menu_status::chosen, 0);
      continue;
    }
    if (layout.flags & menu_flags::return_when_idle) return finish(menu_status::idle, 0);
    m_.wait_for_input(never);
  }
}

}  // namespace k1
