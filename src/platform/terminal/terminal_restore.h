#pragma once
// Putting the terminal back on every way out of the process. Signal
// handlers cannot run destructors, so this is the one place with
// process-wide state: the saved terminal modes and the reset bytes.
#include <termios.h>

#include <string_view>

namespace k1 {

// Thrown out of the terminal host's waits after a terminate signal, or
// as SIGHUP when the terminal hangs up, so the program unwinds and every
// destructor restores what it changed. The entry ends the process with
// status 128 + signal.
struct terminal_signal {
  int signal = 0;
};

// While one exists: the terminate signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
// SIGPWR) are noted for the host to throw as terminal_signal (a second
// one ends the process at once, with the terminal restored); one that was
// ignored when the guard was made stays ignored. A crash signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS) and an uncaught exception
// restore the terminal and every registered tty before the process dies.
// SIGPIPE and SIGXFSZ are ignored, so the write that meets them fails
// instead. One at a time per process.
class terminal_restore_guard {
 public:
  // Saves the mode of the terminal on `fd` as it is now.
  explicit terminal_restore_guard(int fd);
  ~terminal_restore_guard();
  terminal_restore_guard(const terminal_restore_guard&) = delete;
  terminal_restore_guard& operator=(const terminal_restore_guard&) = delete;

  // The bytes a crash writes to the terminal to make it usable again
  // (attributes off, cursor shown, keypad and mouse reporting off, the
  // cursor to a fresh line). Longer ones are cut.
  void set_reset_bytes(std::string_view bytes);
};

// The terminate signal noted since the guard was made, 0 for none.
int pending_terminal_signal();
// Throws terminal_signal when one is noted.
void throw_if_terminal_signal();
// Turns readable when a terminate signal arrives, so a blocked poll wakes;
// -1 without a guard.
int terminal_signal_fd();

// Extra ttys to put back on a crash, such as a MIDI serial line whose mode
// was changed. At most eight; false when no slot is free.
bool register_tty_restore(int fd, const termios& mode);
void unregister_tty_restore(int fd);

// One more async-signal-safe action for the ways out that run no
// destructor, such as removing a half-written save.
void set_crash_cleanup(void (*cleanup)() noexcept);

// Restores every registered tty and the guarded terminal and writes the
// reset bytes. Async-signal-safe: the crash handlers call it.
void restore_ttys_now();

}  // namespace k1
