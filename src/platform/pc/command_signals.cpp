#include "platform/pc/command_signals.h"

#include <unistd.h>

#include <atomic>

#include "platform/files/unfinished_saves.h"
#include "platform/pc/deferred_ending.h"

namespace k1 {
namespace {

constexpr std::array<int, 3> ending_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr int exit_status_base = 128;

struct line_slot {
  std::atomic<int> fd{-1};
  termios mode{};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

// Process-wide by necessity: a signal handler has no other way to them.
std::array<line_slot, 8> lines;

void on_ending_signal(int sig) {
  if (note_deferred_ending(sig)) return;
  remove_unfinished_saves();
  for (line_slot& s : lines) {
    const int fd = s.fd.load();
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &s.mode);
  }
  ::_exit(exit_status_base + sig);
}

}  // namespace

command_signal_guard::command_signal_guard() {
  struct sigaction ending {};
  ending.sa_handler = on_ending_signal;
  sigfillset(&ending.sa_mask);  // one ending at a time
  for (size_t i = 0; i < ending_signals.size(); ++i) sigaction(ending_signals[i], &ending, &previous_[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_.back());
}

command_signal_guard::~command_signal_guard() {
  for (size_t i = 0; i < ending_signals.size(); ++i) sigaction(ending_signals[i], &previous_[i], nullptr);
  sigaction(SIGPIPE, &previous_.back(), nullptr);
}

bool register_line_restore(int fd, const termios& mode) {
  for (line_slot& s : lines) {
    if (s.fd.load() >= 0) continue;
    // The mode is in place before the handler can see the slot taken.
    s.mode = mode;
    int expected = -1;
    if (s.fd.compare_exchange_strong(expected, fd)) return true;
  }
  return false;
}

void unregister_line_restore(int fd) {
  for (line_slot& s : lines) {
    int expected = fd;
    s.fd.compare_exchange_strong(expected, -1);
  }
}

}  // namespace k1
