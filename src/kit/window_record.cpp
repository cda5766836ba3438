/*
 * Opens a window by saving the cells it will cover and drawing over them, and closes it by writing
 * those cells back. check_window has to come first, because open_record relies on its limits
 * without testing them again. The covered rectangle sets the size of the save area and the order
 * in which cells are saved and restored, so these have to change together. Restoring looks at
 * nothing but the record: closing a window that lies under another writes old cells over the upper
 * one.
 */
#include "kit/window_record.h"

#include "kit/frames.h"
#include "kit/window_kit.h"

namespace k1 {
namespace {

// Frames of the grow-from-centre animation before the full window, and the
// pause after each: 4 x 8 ms stays well inside 40 ms in all.
constexpr int growth_frames = 4;
constexpr double growth_frame_delay = 0.008;

// The shadow adds one column and one row: a 10 by 5 box needs 11 x 6 = 66 saved cells instead of
// 50.
rect covered_by(const rect& box, int style) {
  rect r = box;
  if (style & style_bits::shadow) {
    ++r.right;
    ++r.bottom;
  }
  return r;
}

rect interior_of(const rect& box, int kind) { return has_frame(kind) ? box.inset(1) : box; }

// The character is the low byte and the attribute the high one: 0x41 with attribute 0x1F becomes
// 0x1F41.
int16_t packed(const cell& c) { return int16_t(uint16_t(c.ch | (c.attr << 8))); }
cell unpacked(int16_t v) {
  const auto u = uint16_t(v);
  return {uint8_t(u & 0xFF), uint8_t(u >> 8)};
}

void save_cells(const text_screen& screen, window_record& w, std::span<int16_t> save_area) {
  // A shadow may reach past the screen's edge. Its cells there keep this default value but still
  // take up an index, which close_record counts on.
  w.saved.assign(size_t(w.covered.width()) * size_t(w.covered.height()), packed(cell{}));
  size_t i = 0;
  for (int row = w.covered.top; row <= w.covered.bottom; ++row)
    for (int column = w.covered.left; column <= w.covered.right; ++column, ++i)
      if (whole_screen.contains(row, column)) w.saved[i] = packed(screen.at(row, column));
  std::copy(w.saved.begin(), w.saved.end(), save_area.begin());
}

// The frame and blank interior of `box`, without title or shadow.
void draw_body(painter& paint, const rect& box, int kind, uint8_t attr) {
  draw_frame(paint, box, kind, attr);
  paint.fill(interior_of(box, kind), ' ', attr);
}

void draw_title(painter& paint, const window_record& w, std::string_view title) {
  if (title.empty() || !has_frame(w.kind)) return;
  const frame_glyphs& g = glyphs_of_kind(w.kind);
  // The 4 stands for two marks and two blanks. In a box 20 wide, a title of 5 starts its left mark
  // at offset 5 and ends with the right mark at offset 13.
  int column = w.box.left + (w.box.width() - 4 - int(title.size())) / 2;
  paint.put(w.box.top, column++, g.left_mark, w.attr);
  paint.put(w.box.top, column++, ' ', w.attr);
  paint.text(whole_screen, w.box.top, column, title, w.attr);
  column += int(title.size());
  paint.put(w.box.top, column++, ' ', w.attr);
  paint.put(w.box.top, column, g.right_mark, w.attr);
}

void draw_shadow(painter& paint, const rect& box) {
  for (int column = box.left + 1; column <= box.right + 1; ++column)
    paint.recolour(box.bottom + 1, column, shadow_attribute);
  // The corner cell was already recoloured with the bottom row, so this column stops one row
  // earlier.
  for (int row = box.top + 1; row <= box.bottom; ++row) paint.recolour(row, box.right + 1, shadow_attribute);
}

// Frames of increasing size around the centre, each shown for a moment.
void grow_from_centre(machine& m, painter& paint, const rect& box, int kind, uint8_t attr) {
  const int centre_column = (box.left + box.right) / 2;
  const int centre_row = (box.top + box.bottom) / 2;
  // The steps reach 1/5 to 4/5 of the way to each edge; open_record draws the full size. For
  // columns 0 to 40 they span 16 to 24 first and 4 to 36 last. Each covers the one before, so
  // nothing is erased in between.
  for (int step = 1; step <= growth_frames; ++step) {
    const int total = growth_frames + 1;
    const rect frame{centre_column - (centre_column - box.left) * step / total,
                     centre_row - (centre_row - box.top) * step / total,
                     centre_column + (box.right - centre_column) * step / total,
                     centre_row + (box.bottom - centre_row) * step / total};
    draw_body(paint, frame, kind, attr);
    m.present();
    m.animation_delay(growth_frame_delay);
  }
}

}  // namespace

size_t save_area_needed(const rect& box, int style) {
  const rect c = covered_by(box, style);
  return size_t(c.width()) * size_t(c.height());
}

int16_t check_window(const rect& box, const window_look& look, size_t save_area_size) {
  // Only the box has to lie wholly on the screen; its shadow may fall outside.
  if (box.empty() || box.intersect(whole_screen) != box) return kit_errors::bad_rectangle;
  // The title and its marks must leave the frame's corners standing.
  if (!look.title.empty() && int(look.title.size()) > box.width() - 6) return kit_errors::title_too_long;
  if (save_area_size < save_area_needed(box, look.style)) return kit_errors::bad_rectangle;
  return 0;
}

void open_record(machine& m, bool mono, window_record& w, const rect& box, const window_look& look,
                 std::span<int16_t> save_area) {
  w = window_record{};
  w.open = true;
  w.box = box;
  w.covered = covered_by(box, look.style);
  w.kind = look.style & style_bits::frame_kind;
  w.attr = look.attr;
  w.interior = interior_of(box, w.kind);
  // This has to come before any drawing, or the window would save its own cells.
  save_cells(m.screen, w, save_area);

  painter paint(m.screen, mono);
  if ((look.style & style_bits::grow) && !look.still_shown) grow_from_centre(m, paint, box, w.kind, w.attr);
  draw_body(paint, box, w.kind, w.attr);
  draw_title(paint, w, look.title);
  if (look.style & style_bits::shadow) draw_shadow(paint, box);
}

void close_record(text_screen& screen, window_record& w) {
  size_t i = 0;
  for (int row = w.covered.top; row <= w.covered.bottom; ++row)
    for (int column = w.covered.left; column <= w.covered.right; ++column, ++i)
      if (whole_screen.contains(row, column)) {
        const cell c = unpacked(w.saved[i]);
        screen.put(row, column, c.ch, c.attr);
      }
  w = window_record{};
}

void clear_interior(painter& paint, window_record& w) {
  paint.fill(w.interior, ' ', w.attr);
  w.print_row = 0;
  w.print_column = 0;
}

}  // namespace k1
