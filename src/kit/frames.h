#pragma once
// The frame kinds a window's style byte chooses and how a frame is drawn.
#include <cstdint>

#include "kit/painter.h"

namespace k1 {

struct frame_glyphs {
  uint8_t top_left, top_right, bottom_left, bottom_right;
  uint8_t top, bottom, side;
  uint8_t left_mark, right_mark;  // around a title on the top edge
};

constexpr int no_frame = 0;
constexpr int single_frame = 1;
constexpr int double_frame = 2;

// Kinds 1 to 9; a kind of 10 to 15 is drawn as kind 1, so a window asked
// for with a frame always gets one. Kind 0 has no glyphs.
const frame_glyphs& glyphs_of_kind(int kind);
bool has_frame(int kind);

// Draws the frame ring of `box` (clipped to `clip`) without touching the
// cells inside it.
void draw_frame(painter& paint, const rect& box, int kind, uint8_t attr, const rect& clip = whole_screen);

}  // namespace k1
