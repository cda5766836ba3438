#include "platform/process/ending_signals.h"

namespace k1 {
namespace {

void install(int sig, void (*handler)(int), int flags, bool block_others, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (block_others) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = flags;
  sigaction(sig, &action, &previous);
}

// Whoever started the program ignoring a signal meant it not to end it.
bool ignored(const struct sigaction& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

}  // namespace

ending_signal_handlers::ending_signal_handlers(void (*on_terminate)(int), int terminate_flags, void (*on_crash)(int)) {
  for (size_t i = 0; i < terminate_signals.size(); ++i) {
    struct sigaction& previous = previous_terminate_[i];
    sigaction(terminate_signals[i], nullptr, &previous);
    if (ignored(previous)) continue;
    install(terminate_signals[i], on_terminate, terminate_flags, true, previous);
  }
  for (size_t i = 0; i < crash_signals.size(); ++i) {
    install(crash_signals[i], on_crash, SA_RESETHAND | SA_NODEFER, false, previous_crash_[i]);
  }
  for (size_t i = 0; i < ignored_signals.size(); ++i) {
    install(ignored_signals[i], SIG_IGN, 0, false, previous_ignored_[i]);
  }
}

ending_signal_handlers::~ending_signal_handlers() {
  for (size_t i = 0; i < ignored_signals.size(); ++i) sigaction(ignored_signals[i], &previous_ignored_[i], nullptr);
  for (size_t i = 0; i < crash_signals.size(); ++i) sigaction(crash_signals[i], &previous_crash_[i], nullptr);
  for (size_t i = 0; i < terminate_signals.size(); ++i) {
    sigaction(terminate_signals[i], &previous_terminate_[i], nullptr);
  }
}

}  // namespace k1
