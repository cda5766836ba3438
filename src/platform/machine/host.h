#pragma once
// What stands behind the emulated PC: the user's terminal and the operating
// system on a real run, a script and a virtual clock in tests.
#include <vector>

#include "platform/input/keyboard.h"
#include "platform/machine/mouse_state.h"
#include "platform/screen/text_screen.h"

namespace k1 {

// Why the program waits: for the user (menus, line entry) or for the link
// and the clock (transfers, pauses). Tests hand control back to the test
// only in user waits.
enum class wait_reason { user, timed };

class host {
 public:
  virtual ~host() = default;
  // Moves pending terminal input into the keyboard; never blocks.
  virtual void read_input(keyboard& keys, mouse_state& mouse) = 0;
  // Shows the screen in the terminal, sending only what changed.
  virtual void present(const text_screen& screen, const mouse_state& mouse) = 0;
  // Blocks until terminal input arrives, one of `fds` turns readable, or
  // the clock reaches `until`, whichever comes first. Returns those of
  // `fds` that are readable (or have hung up).
  virtual std::vector<int> wait(double until, const std::vector<int>& fds, wait_reason reason) = 0;
  // Blocks until the clock reaches `until` with nothing else to wake it:
  // the pacing of the interface card's transmitter.
  virtual void sleep_until(double until) = 0;
  // Frame delay of window animations; nothing in tests.
  virtual void animation_delay(double seconds) = 0;
  // 3 for a colour text screen, 7 for a monochrome one.
  virtual int video_mode() const = 0;
};

}  // namespace k1
