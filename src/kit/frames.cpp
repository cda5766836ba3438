#include "kit/frames.h"

#include <array>
#include <string>

#include "platform/screen/cp437.h"

namespace k1 {
namespace {

// Each kind as its corners (top-left, top-right, bottom-left, bottom-right),
// top edge, bottom edge, sides and the two title marks.
constexpr std::array<const char*, 10> kind_glyphs = {
    "         ", "┌┐└┘──│┤├", "╔╗╚╝══║╡╞", "░░░░░░░░░", "▒▒▒▒▒▒▒▒▒",
    "▓▓▓▓▓▓▓▓▓", "█████████", "■■■■══║╡╞", "╒╕╘╛══│╡╞", "▄▄▀▀▄▀███",
};

frame_glyphs glyphs_from(const char* utf8) {
  // The bytes are read by position, so each string must convert to at least nine, in the field
  // order of frame_glyphs.
  const std::string b = cp(utf8);
  return {uint8_t(b[0]), uint8_t(b[1]), uint8_t(b[2]), uint8_t(b[3]), uint8_t(b[4]),
          uint8_t(b[5]), uint8_t(b[6]), uint8_t(b[7]), uint8_t(b[8])};
}

const std::array<frame_glyphs, 10>& kinds() {
  static const std::array<frame_glyphs, 10> table = [] {
    std::array<frame_glyphs, 10> t{};
    for (size_t k = 0; k < t.size(); ++k) t[k] = glyphs_from(kind_glyphs[k]);
    return t;
  }();
  return table;
}

int effective_kind(int kind) {
  // Bits above the low four are ignored: 0x12 gives kind 2, while 12 is past the table and becomes
  // kind 1.
  kind &= 0x0F;
  return kind < int(kind_glyphs.size()) ? kind : single_frame;
}

}  // namespace

const frame_glyphs& glyphs_of_kind(int kind) { return kinds()[size_t(effective_kind(kind))]; }

bool has_frame(int kind) { return effective_kind(kind) != no_frame; }

void draw_frame(painter& paint, const rect& box, int kind, uint8_t attr, const rect& clip) {
  if (!has_frame(kind) || box.empty()) return;
  const frame_glyphs& g = glyphs_of_kind(kind);
  // The edge loops leave out the corner cells, which are written last. In a box one column wide
  // both corners of a row share a cell, and the right one stays.
  for (int column = box.left + 1; column < box.right; ++column) {
    paint.put_clipped(clip, box.top, column, g.top, attr);
    paint.put_clipped(clip, box.bottom, column, g.bottom, attr);
  }
  for (int row = box.top + 1; row < box.bottom; ++row) {
    paint.put_clipped(clip, row, box.left, g.side, attr);
    paint.put_clipped(clip, row, box.right, g.side, attr);
  }
  paint.put_clipped(clip, box.top, box.left, g.top_left, attr);
  paint.put_clipped(clip, box.top, box.right, g.top_right, attr);
  paint.put_clipped(clip, box.bottom, box.left, g.bottom_left, attr);
  paint.put_clipped(clip, box.bottom, box.right, g.bottom_right, attr);
}

}  // namespace k1
