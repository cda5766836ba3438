// Scrolling lists of any length in an open window.
#include <algorithm>

#include "kit/frames.h"
#include "kit/kit_state.h"
#include "kit/window_kit.h"
#include "platform/screen/cp437.h"

namespace k1 {
namespace {

// The list's rows: the interior from the area's first row down.
rect list_rect(const window_record& w, const list_area& area) {
  // A first row below the interior's bottom yields an empty rectangle, which the callers test for;
  // a negative one counts as 0.
  rect r = w.interior;
  r.top += std::max<int>(0, area.first_row);
  return r;
}

void draw_scroll_track(painter& paint, const window_record& w, const rect& rows, const list_view& view,
                       uint8_t track_attribute) {
  static const uint8_t track = uint8_t(cp("░")[0]);
  static const uint8_t thumb = uint8_t(cp("█")[0]);
  const int length = rows.height();
  const int64_t count = view.count;
  // The thumb takes the share of the track that is in sight: 10 rows of 40 items give 10 * 10 / 40
  // = 2 cells. The count must not be 0, which draw_list ensures by calling only when items
  // outnumber rows.
  const int thumb_length = int(std::clamp<int64_t>(int64_t(length) * length / count, 1, length));
  // The thumb touches the bottom exactly when the last item is in sight.
  const int64_t last_top = std::max<int64_t>(1, count - length);
  // With those numbers, top 30 gives 30 * 8 / 30 = 8, so the thumb fills the last two rows.
  const int thumb_start = int(int64_t(view.top) * (length - thumb_length) / last_top);
  const int column = w.box.right;
  for (int i = 0; i < length; ++i) {
    const bool on_thumb = i >= thumb_start && i < thumb_start + thumb_length;
    paint.put(rows.top + i, column, on_thumb ? thumb : track, on_thumb ? w.attr : track_attribute);
  }
}

}  // namespace

void settle_list_view(list_view& view, int rows) {
  rows = std::max(1, rows);
  if (view.count <= 0) {
    view.current = 0;
    view.top = 0;
    return;
  }
  view.current = std::clamp(view.current, 0, view.count - 1);
  if (view.current < view.top) view.top = view.current;
  // With 10 rows and top 0, moving to item 15 makes the top 6, which puts the item on the last
  // row.
  if (view.current >= view.top + rows) view.top = view.current - rows + 1;
  // Closes the gap after a list has shrunk: 12 items on 10 rows with top 8 go back to top 2.
  view.top = std::clamp(view.top, 0, std::max(0, view.count - rows));
}

bool move_in_list(list_view& view, int rows, const key_event& key) {
  if (key.ch != 0) return false;
  rows = std::max(1, rows);
  const int32_t last = std::max(0, view.count - 1);
  switch (key.scan) {
    case scan::up: view.current = std::max(0, view.current - 1); break;
    case scan::down: view.current = std::min(last, view.current + 1); break;
    case scan::page_up:
      // Both values move by a page, so the current item keeps its screen row unless an end of the
      // list is near.
      view.current = std::max(0, view.current - rows);
      view.top = std::max(0, view.top - rows);
      break;
    case scan::page_down:
      view.current = std::min(last, view.current + rows);
      // The top may run past the end here, and settle_list_view pulls it back: with 25 items, 10
      // rows and top 10, it becomes 20 and settles at 15.
      view.top = view.top + rows;
      break;
    case scan::home: view.current = 0; break;
    case scan::end: view.current = last; break;
    default: return false;
  }
  settle_list_view(view, rows);
  return true;
}

int16_t window_kit::draw_list(int16_t window, const list_area& area, const list_view& view,
                              const list_item_text& text) {
  int16_t failure = 0;
  window_record* w = impl_->find_open(window, failure);
  if (w == nullptr) return failure;
  const rect rows = list_rect(*w, area);
  if (rows.empty()) return kit_errors::bad_rectangle;
  painter paint(m_.screen, impl_->mono);
  const auto width = size_t(rows.width());
  for (int r = 0; r < rows.height(); ++r) {
    const int32_t item = view.top + r;
    // Rows past the last item, or a list without a text function, come out blank and so clear
    // older text.
    std::string shown = item < view.count && text ? text(item) : std::string();
    shown.resize(width, ' ');
    const bool current = item == view.current && item < view.count;
    paint.text(rows, rows.top + r, rows.left, shown, current ? swapped_colours(w->attr) : w->attr);
  }
  // The track replaces the window's right frame side, so a frameless window gets none.
  if (view.count > rows.height() && has_frame(w->kind)) {
    draw_scroll_track(paint, *w, rows, view, uint8_t(area.scroll_attribute));
  } else if (has_frame(w->kind)) {
    // A list that fits again gets its plain frame side back.
    for (int r = rows.top; r <= rows.bottom; ++r) paint.put(r, w->box.right, glyphs_of_kind(w->kind).side, w->attr);
  }
  return window;
}

int window_kit::list_rows(int16_t window, const list_area& area) const {
  if (!is_open(window)) return 0;
  const rect rows = list_rect(impl_->window(window), area);
  return rows.empty() ? 0 : rows.height();
}

int32_t window_kit::list_item_at(int16_t window, const list_area& area, const list_view& view, int row,
                                 int column) const {
  if (!is_open(window)) return -1;
  const rect rows = list_rect(impl_->window(window), area);
  if (!rows.contains(row, column)) return -1;
  // Uses the view as passed, so the answer matches the screen only if the top is the one last
  // drawn.
  const int32_t item = view.top + (row - rows.top);
  return item < view.count ? item : -1;
}

}  // namespace k1
