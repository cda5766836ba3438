#include "platform/terminal/terminal_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/process/ending_signals.h"

namespace k1 {
namespace {

struct saved_tty {
  std::atomic<int> fd{-1};
  termios mode{};
};

constexpr size_t extra_tty_slots = 8;
constexpr size_t reset_capacity = 256;

// Everything a handler reads lives in static storage and is published
// through atomics, so no handler ever allocates or locks.
struct restore_state {
  std::array<saved_tty, extra_tty_slots> extra;
  saved_tty terminal;
  std::array<char, reset_capacity> reset{};
  std::atomic<size_t> reset_length{0};
  std::atomic<int> pending_signal{0};
  std::atomic<int> wake_write{-1};
  int wake_read = -1;
  bool guarded = false;
  std::terminate_handler previous_terminate = nullptr;
  std::optional<ending_signal_handlers> handlers;
};

restore_state& state() {
  static restore_state s;
  return s;
}

void write_all(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= size_t(n);
  }
}

void on_terminate_signal(int sig) {
  const int saved_errno = errno;
  int expected = 0;
  if (!state().pending_signal.compare_exchange_strong(expected, sig)) {
    // Asked twice: the program did not get to unwind, so end it now.
    restore_ttys_now();
    _exit(128 + sig);
  }
  const int fd = state().wake_write.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void on_crash_signal(int sig) {
  restore_ttys_now();
  // The handler was reset to the default on entry: this ends the process
  // the way the signal would have.
  ::raise(sig);
}

[[noreturn]] void on_uncaught_exception() {
  restore_ttys_now();
  const char* what = "unknown";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  }
  const char prefix[] = "Ended by an unexpected error: ";
  write_all(STDERR_FILENO, prefix, sizeof prefix - 1);
  write_all(STDERR_FILENO, what, std::strlen(what));
  write_all(STDERR_FILENO, "\n", 1);
  std::abort();
}

}  // namespace

terminal_restore_guard::terminal_restore_guard(int fd) {
  restore_state& s = state();
  if (s.guarded) throw std::logic_error("the terminal is already guarded");
  if (::tcgetattr(fd, &s.terminal.mode) == 0) s.terminal.fd.store(fd);
  s.reset_length.store(0);
  s.pending_signal.store(0);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    s.wake_read = fds[0];
    s.wake_write.store(fds[1]);
  }
  s.handlers.emplace(on_terminate_signal, SA_RESTART, on_crash_signal);
  s.previous_terminate = std::set_terminate(on_uncaught_exception);
  s.guarded = true;
}

terminal_restore_guard::~terminal_restore_guard() {
  restore_state& s = state();
  std::set_terminate(s.previous_terminate);
  s.handlers.reset();
  const int write_fd = s.wake_write.exchange(-1);
  if (write_fd >= 0) ::close(write_fd);
  if (s.wake_read >= 0) ::close(s.wake_read);
  s.wake_read = -1;
  s.terminal.fd.store(-1);
  s.reset_length.store(0);
  s.guarded = false;
}

void terminal_restore_guard::set_reset_bytes(std::string_view bytes) {
  restore_state& s = state();
  s.reset_length.store(0);
  const size_t n = std::min(bytes.size(), reset_capacity);
  std::memcpy(s.reset.data(), bytes.data(), n);
  s.reset_length.store(n);
}

int pending_terminal_signal() { return state().pending_signal.load(); }

void throw_if_terminal_signal() {
  if (const int sig = pending_terminal_signal()) throw terminal_signal{sig};
}

int terminal_signal_fd() { return state().wake_read; }

bool register_tty_restore(int fd, const termios& mode) {
  if (fd < 0) return false;
  for (saved_tty& slot : state().extra) {
    if (slot.fd.load() == fd) {
      slot.fd.store(-1);
      slot.mode = mode;
      slot.fd.store(fd);
      return true;
    }
  }
  for (saved_tty& slot : state().extra) {
    if (slot.fd.load() != -1) continue;
    slot.mode = mode;
    slot.fd.store(fd);
    return true;
  }
  return false;
}

void unregister_tty_restore(int fd) {
  for (saved_tty& slot : state().extra) {
    if (slot.fd.load() == fd) slot.fd.store(-1);
  }
}

namespace {
std::atomic<void (*)() noexcept> crash_cleanup{nullptr};
}  // namespace

void set_crash_cleanup(void (*cleanup)() noexcept) { crash_cleanup.store(cleanup); }

void restore_ttys_now() {
  if (auto cleanup = crash_cleanup.load()) cleanup();
  restore_state& s = state();
  for (saved_tty& slot : s.extra) {
    const int fd = slot.fd.load();
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &slot.mode);
  }
  const int fd = s.terminal.fd.load();
  if (fd < 0) return;
  // Mode first, so the line end in the reset bytes is a real one again.
  ::tcsetattr(fd, TCSANOW, &s.terminal.mode);
  write_all(fd, s.reset.data(), s.reset_length.load());
}

}  // namespace k1
