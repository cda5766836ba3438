/*
 * Repeats the write system call until the whole text has been handed over or a write fails.
 */
#include "platform/pc/command_output.h"

#include <unistd.h>

#include <cerrno>

namespace k1 {

descriptor_output descriptor_output::standard_output() { return descriptor_output(STDOUT_FILENO); }

descriptor_output descriptor_output::standard_error() { return descriptor_output(STDERR_FILENO); }

bool descriptor_output::is_terminal() const { return ::isatty(fd_) == 1; }

bool descriptor_output::put(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    // A signal came before any byte went out, so the same text is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace k1
