#pragma once
// Changes of the terminal's size, noticed from SIGWINCH. Taken here rather
// than by curses, whose own handler resizes and repaints at whichever
// curses call comes next (a key read included) and so paints the screen
// twice: the host resizes once, when it next presents a frame.
namespace k1 {

class resize_notice {
 public:
  // Catches SIGWINCH until destroyed; one at a time per process. Made
  // before curses starts, so curses keeps its hands off the signal.
  resize_notice();
  ~resize_notice();
  resize_notice(const resize_notice&) = delete;
  resize_notice& operator=(const resize_notice&) = delete;

  // Turns readable when a resize comes, so a blocked poll wakes; -1 when
  // no descriptor could be made (a resize is then seen at the next poll).
  int fd() const;
  // Whether a resize came since the last call; empties the descriptor
  // when one did.
  bool take();
  // Empties the descriptor, which a wait found readable: a wake-up left
  // over from a resize already taken.
  void drain();
};

}  // namespace k1
