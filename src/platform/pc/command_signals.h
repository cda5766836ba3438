#pragma once
// How a signal ends a command without a terminal layer. A terminate
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, ...) ends it at once
// with status 128 + signal, having removed every unfinished save and put
// back every MIDI line whose mode was changed; one ignored when the guard
// was made stays ignored (nohup). A crash signal (SIGSEGV, SIGABRT, ...)
// does the same and then ends the process as it would have. SIGPIPE and
// SIGXFSZ are ignored, so a closed pipe or a save past `ulimit -f` is a
// write error the command sees. The lists are the full screen's.
#include <termios.h>

#include "platform/process/ending_signals.h"

namespace k1 {

class command_signal_guard {
 public:
  command_signal_guard();
  ~command_signal_guard();
  command_signal_guard(const command_signal_guard&) = delete;
  command_signal_guard& operator=(const command_signal_guard&) = delete;

 private:
  ending_signal_handlers handlers_;
};

// A line (a serial MIDI device) to put back to `mode` if a signal ends
// the command; the same shape as the links' tty restore hooks. At most
// eight; false when no slot is free.
bool register_line_restore(int fd, const termios& mode);
void unregister_line_restore(int fd);

}  // namespace k1
