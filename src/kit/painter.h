#pragma once
// Rectangles of screen cells and the one place the kit writes cells, so the
// monochrome form applies to everything the kit draws.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "kit/attributes.h"
#include "platform/screen/text_screen.h"

namespace k1 {

// Screen columns and rows from 1, both ends included; empty when left >
// right or top > bottom.
struct rect {
  int left = 1, top = 1, right = 0, bottom = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool empty() const { return left > right || top > bottom; }
  bool contains(int row, int column) const { return column >= left && column <= right && row >= top && row <= bottom; }
  rect inset(int by) const { return {left + by, top + by, right - by, bottom - by}; }
  rect intersect(const rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  bool operator==(const rect&) const = default;
};

constexpr rect whole_screen{1, 1, screen_columns, screen_rows};

class painter {
 public:
  painter(text_screen& screen, bool mono) : screen_(screen), mono_(mono) {}

  uint8_t shown(uint8_t attr) const { return mono_ ? monochrome_form(attr) : attr; }

  void put(int row, int column, uint8_t ch, uint8_t attr) { screen_.put(row, column, ch, shown(attr)); }
  void put_clipped(const rect& clip, int row, int column, uint8_t ch, uint8_t attr) {
    if (clip.contains(row, column)) put(row, column, ch, attr);
  }
  // Changes a cell's attribute and keeps its character.
  void recolour(int row, int column, uint8_t attr) {
    if (!whole_screen.contains(row, column)) return;
    screen_.put(row, column, screen_.at(row, column).ch, shown(attr));
  }
  void fill(const rect& area, uint8_t ch, uint8_t attr) {
    const rect r = area.intersect(whole_screen);
    for (int row = r.top; row <= r.bottom; ++row)
      for (int column = r.left; column <= r.right; ++column) put(row, column, ch, attr);
  }
  // Writes text from (row, column) on, dropping what falls outside `clip`.
  void text(const rect& clip, int row, int column, std::string_view bytes, uint8_t attr) {
    for (char c : bytes) put_clipped(clip, row, column++, uint8_t(c), attr);
  }

  text_screen& screen() { return screen_; }

 private:
  text_screen& screen_;
  bool mono_;
};

}  // namespace k1
