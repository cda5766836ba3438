#pragma once
// The signals that end a process, sorted by how the program takes them,
// and the one way their handlers are put in and taken out again. The full
// screen and the command-line tool differ only in what their handlers do.
#include <signal.h>

#include <array>

namespace k1 {

// Every signal whose default ends the process and that the program can
// outlive: each ends a run as SIGTERM does, after putting things back.
// SIGTRAP is the debugger's, and the real-time and stop signals are left
// as they are.
inline constexpr std::array terminate_signals{SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};
// The process cannot go on after these: its handler puts back what it can
// and lets the signal end the process as it would have.
inline constexpr std::array crash_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
// Their default would end the process with nothing put back; ignored, the
// failure shows where it arises instead: a write nobody reads fails with
// EPIPE, a save past the file-size limit with EFBIG.
inline constexpr std::array ignored_signals{SIGPIPE, SIGXFSZ};

// While one exists: `on_terminate` takes the terminate signals, except one
// that was ignored when it was made (nohup, a shell's background job: whoever
// started the program meant it not to end it); `on_crash` takes the crash
// signals, reset to their default on entry, so that raising the signal again
// ends the process; the ignored signals are ignored. The destructor puts
// every previous action back.
class ending_signal_handlers {
 public:
  // `terminate_flags` are sigaction's flags for the terminate handler; it
  // runs with every other signal blocked, so one ending is taken at a time.
  ending_signal_handlers(void (*on_terminate)(int), int terminate_flags, void (*on_crash)(int));
  ~ending_signal_handlers();
  ending_signal_handlers(const ending_signal_handlers&) = delete;
  ending_signal_handlers& operator=(const ending_signal_handlers&) = delete;

 private:
  std::array<struct sigaction, terminate_signals.size()> previous_terminate_{};
  std::array<struct sigaction, crash_signals.size()> previous_crash_{};
  std::array<struct sigaction, ignored_signals.size()> previous_ignored_{};
};

}  // namespace k1
