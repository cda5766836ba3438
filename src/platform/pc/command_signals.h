#pragma once
// How a command ends on SIGINT, SIGTERM and SIGHUP without a terminal
// layer: at once, with status 128 + signal, having removed every
// unfinished save and put back every MIDI line whose mode was changed.
// SIGPIPE is ignored, so a closed pipe is a write error the command sees.
#include <termios.h>

#include <array>
#include <csignal>

namespace k1 {

class command_signal_guard {
 public:
  command_signal_guard();
  ~command_signal_guard();
  command_signal_guard(const command_signal_guard&) = delete;
  command_signal_guard& operator=(const command_signal_guard&) = delete;

 private:
  std::array<struct sigaction, 4> previous_{};
};

// A line (a serial MIDI device) to put back to `mode` if a signal ends
// the command; the same shape as the links' tty restore hooks. At most
// eight; false when no slot is free.
bool register_line_restore(int fd, const termios& mode);
void unregister_line_restore(int fd);

}  // namespace k1
