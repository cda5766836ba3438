#include "platform/pc/command_signals.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

#include "platform/files/unfinished_saves.h"
#include "platform/pc/deferred_ending.h"

namespace k1 {
namespace {

constexpr int exit_status_base = 128;

struct line_slot {
  std::atomic<int> fd{-1};
  termios mode{};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

// Process-wide by necessity: a signal handler has no other way to them.
std::array<line_slot, 8> lines;

// What no destructor will put right once a signal ends the command.
void put_things_back() {
  remove_unfinished_saves();
  for (line_slot& s : lines) {
    const int fd = s.fd.load();
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &s.mode);
  }
}

void on_ending_signal(int sig) {
  // An audition under way ends itself: it first puts the K1's slot back.
  if (note_deferred_ending(sig)) return;
  put_things_back();
  ::_exit(exit_status_base + sig);
}

void on_crash_signal(int sig) {
  put_things_back();
  // The handler was reset to the default on entry: this ends the process
  // the way the signal would have.
  ::raise(sig);
}

}  // namespace

command_signal_guard::command_signal_guard() : handlers_(on_ending_signal, 0, on_crash_signal) {}

command_signal_guard::~command_signal_guard() = default;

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
    // Slots holding another fd stay as they are.
    s.fd.compare_exchange_strong(expected, -1);
  }
}

}  // namespace k1
