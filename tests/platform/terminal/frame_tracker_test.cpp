/*
 * Checks which cells have to be redrawn when a screen and mouse pointer are compared with what was
 * last shown. Each call to `changes` returns the differing cell indices and also records the new
 * frame as shown, so the order of calls matters: most tests make a first call just to set the
 * baseline. The pointer is part of the comparison but is never written into the screen.
 */
#include "platform/terminal/frame_tracker.h"

#include <gtest/gtest.h>

namespace k1 {
namespace {

// Turns a row and column counted from 1 into the tracker's index counted from 0: row 5, column 10
// is 4 * 80 + 9 = 329.
constexpr int at(int row, int column) { return (row - 1) * screen_columns + (column - 1); }

// Each test gets a fresh fixture, so its tracker starts with nothing shown. The mouse is marked
// present because an absent one has no pointer cell.
class frame_tracking : public ::testing::Test {
 protected:
  frame_tracking() { mouse.present = true; }
  text_screen screen;
  mouse_state mouse;
  frame_tracker frame;
};

TEST_F(frame_tracking, the_first_frame_sends_every_cell_and_an_unchanged_one_nothing) {
  EXPECT_EQ(frame.changes(screen, mouse).size(), size_t(screen_rows * screen_columns));
  EXPECT_TRUE(frame.changes(screen, mouse).empty());
}

TEST_F(frame_tracking, only_changed_cells_are_sent) {
  frame.changes(screen, mouse);
  screen.put(3, 4, 'x', resting_attribute);
  screen.put(25, 80, 'y', attribute_of(14, 1));
  screen.put(1, 1, ' ', resting_attribute);  // written, but the same as shown
  EXPECT_EQ(frame.changes(screen, mouse), (std::vector<int>{at(3, 4), at(25, 80)}));
  // `shown` already holds the new cell, since the call above recorded it.
  EXPECT_EQ(frame.shown(at(25, 80)).c, (cell{'y', attribute_of(14, 1)}));
  // An attribute change alone is a change.
  screen.put(3, 4, 'x', attribute_of(7, 1));
  EXPECT_EQ(frame.changes(screen, mouse), (std::vector<int>{at(3, 4)}));
}

TEST_F(frame_tracking, the_pointer_is_an_overlay_that_moves_without_touching_the_screen) {
  frame.changes(screen, mouse);
  mouse.visible = true;
  // Mouse positions are in pixels of 8 by 8 cells: x is 75, and 75 / 8 = 9 is the tenth column, so
  // the odd 3 pixels don't matter.
  mouse.x = 8 * 9 + 3;  // column 10
  mouse.y = 8 * 4;      // row 5
  EXPECT_EQ(frame.changes(screen, mouse), (std::vector<int>{at(5, 10)}));
  EXPECT_TRUE(frame.shown(at(5, 10)).pointer);
  EXPECT_EQ(screen.at(5, 10), cell{});

  mouse.x = 0;
  mouse.y = 0;
  // A move changes two cells, the one uncovered and the one covered. They come in index order, 0
  // before 329, not in the order of the move.
  EXPECT_EQ(frame.changes(screen, mouse), (std::vector<int>{at(1, 1), at(5, 10)}));
  EXPECT_FALSE(frame.shown(at(5, 10)).pointer);
  EXPECT_TRUE(frame.shown(at(1, 1)).pointer);

  mouse.visible = false;
  EXPECT_EQ(frame.changes(screen, mouse), (std::vector<int>{at(1, 1)}));
  EXPECT_FALSE(frame.shown(at(1, 1)).pointer);
}

TEST_F(frame_tracking, without_a_mouse_no_pointer_is_drawn) {
  mouse.present = false;
  mouse.visible = true;
  // -1 means no pointer; index 0 can't serve, being the top left cell.
  EXPECT_EQ(pointer_cell(mouse), -1);
  mouse.present = true;
  // The far corner, 639 and 199, still falls inside the last cell: 639 / 8 = 79 and 199 / 8 = 24.
  mouse.x = 639;
  mouse.y = 199;
  EXPECT_EQ(pointer_cell(mouse), at(25, 80));
}

// Needed when the terminal's contents can no longer be relied on, though neither screen nor mouse
// has changed.
TEST_F(frame_tracking, after_invalidate_everything_is_sent_again) {
  frame.changes(screen, mouse);
  frame.invalidate();
  EXPECT_EQ(frame.changes(screen, mouse).size(), size_t(screen_rows * screen_columns));
}

TEST_F(frame_tracking, another_screen_at_the_same_version_is_still_compared) {
  frame.changes(screen, mouse);
  text_screen other;
  other.put(2, 2, 'q', resting_attribute);
  text_screen same_version_as_first;  // a fresh screen: version 0 like nothing written
  EXPECT_EQ(frame.changes(other, mouse), (std::vector<int>{at(2, 2)}));
  // The blank screen is compared with `other`, shown last, so the q has to be erased. Matching the
  // first screen's version must not be taken as unchanged.
  EXPECT_EQ(frame.changes(same_version_as_first, mouse), (std::vector<int>{at(2, 2)}));
}

}  // namespace
}  // namespace k1
