#include "platform/terminal/terminal_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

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
};

restore_state& state() {
  static restore_state s;
  return s;
}

// Every signal whose default ends the process and that the program can
// outlive: each unwinds it as SIGTERM does. SIGTRAP is the debugger's, and
// the real-time and stop signals are left as they are.
constexpr std::array terminate_signals{SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};
constexpr std::array crash_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
// Their default would end the process with the terminal raw; ignored, the
// failure shows where it arises instead: a write nobody reads fails with
// EPIPE, a save past the file-size limit with EFBIG.
constexpr std::array ignored_signals{SIGPIPE, SIGXFSZ};
std::array<struct sigaction, terminate_signals.size()> previous_terminate_actions{};
std::array<struct sigaction, crash_signals.size()> previous_crash_actions{};
std::array<struct sigaction, ignored_signals.size()> previous_ignored_actions{};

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

void install(int sig, void (*handler)(int), int flags, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, &previous);
}

// Whoever started the program ignoring a signal (nohup, a shell's
// background job) meant it not to end the program.
void install_unless_ignored(int sig, void (*handler)(int), int flags, struct sigaction& previous) {
  sigaction(sig, nullptr, &previous);
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
  install(sig, handler, flags, previous);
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
  for (size_t i = 0; i < terminate_signals.size(); ++i) {
    install_unless_ignored(terminate_signals[i], on_terminate_signal, SA_RESTART, previous_terminate_actions[i]);
  }
  for (size_t i = 0; i < crash_signals.size(); ++i) {
    install(crash_signals[i], on_crash_signal, SA_RESETHAND | SA_NODEFER, previous_crash_actions[i]);
  }
  for (size_t i = 0; i < ignored_signals.size(); ++i) {
    install(ignored_signals[i], SIG_IGN, 0, previous_ignored_actions[i]);
  }
  s.previous_terminate = std::set_terminate(on_uncaught_exception);
  s.guarded = true;
}

terminal_restore_guard::~terminal_restore_guard() {
  restore_state& s = state();
  std::set_terminate(s.previous_terminate);
  for (size_t i = 0; i < ignored_signals.size(); ++i) {
    sigaction(ignored_signals[i], &previous_ignored_actions[i], nullptr);
  }
  for (size_t i = 0; i < crash_signals.size(); ++i) sigaction(crash_signals[i], &previous_crash_actions[i], nullptr);
  for (size_t i = 0; i < terminate_signals.size(); ++i) {
    sigaction(terminate_signals[i], &previous_terminate_actions[i], nullptr);
  }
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
