#pragma once
// A MIDI line that is a terminal device has its mode changed while it is
// open. The destructor puts it back; for the ways out that run no
// destructor (a crash signal), the process's terminal layer keeps a
// registry, which the entry point plugs in here. Without it the mode is
// put back only on an orderly close.
#include <termios.h>

namespace k1 {

struct tty_restore_hooks {
  bool (*register_tty)(int fd, const termios& mode) = nullptr;
  void (*unregister_tty)(int fd) = nullptr;
};

// Process-wide, set once at start-up before a link is opened.
void set_tty_restore_hooks(tty_restore_hooks hooks);
const tty_restore_hooks& current_tty_restore_hooks();

}  // namespace k1
