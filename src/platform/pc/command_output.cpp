#include "platform/pc/command_output.h"

#include <unistd.h>

#include <algorithm>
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

descriptor_input descriptor_input::standard_input() { return descriptor_input(STDIN_FILENO); }

bool descriptor_input::read_up_to(size_t most, std::vector<uint8_t>& bytes) {
  constexpr size_t chunk = 64 * 1024;
  bytes.clear();
  while (bytes.size() <= most) {
    const size_t had = bytes.size();
    bytes.resize(had + std::min(chunk, most + 1 - had));
    const ssize_t n = ::read(fd_, bytes.data() + had, bytes.size() - had);
    if (n < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (n <= 0) {
      bytes.resize(had);
      return n == 0;
    }
    bytes.resize(had + size_t(n));
  }
  return true;
}

}  // namespace k1
