/*
 * Writes a whole text to a descriptor, resuming after short or interrupted writes; on false, part
 * of it may already be out.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>

namespace k1 {

bool descriptor_output::put(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace k1
