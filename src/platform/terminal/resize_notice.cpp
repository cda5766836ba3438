#include "platform/terminal/resize_notice.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace k1 {
namespace {

// What the handler touches lives in static storage, published through
// atomics: a handler may not allocate or lock.
std::atomic<bool> resized{false};
std::atomic<int> wake_write{-1};
int wake_read = -1;
bool active = false;
struct sigaction previous_action {};

void on_resize(int) {
  // The write may change errno under the code the signal interrupted.
  const int saved_errno = errno;
  resized.store(true);
  const int fd = wake_write.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

resize_notice::resize_notice() {
  if (active) throw std::logic_error("resizes are already noticed");
  resized.store(false);
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the handler and the drain in take() ends once the
  // pipe is empty.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = fds[0];
    wake_write.store(fds[1]);
  }
  struct sigaction action {};
  action.sa_handler = on_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &previous_action);
  active = true;
}

resize_notice::~resize_notice() {
  sigaction(SIGWINCH, &previous_action, nullptr);
  // Unpublished before it is closed, so a later load in the handler finds -1.
  const int write_fd = wake_write.exchange(-1);
  if (write_fd >= 0) ::close(write_fd);
  if (wake_read >= 0) ::close(wake_read);
  wake_read = -1;
  active = false;
}

int resize_notice::fd() const { return wake_read; }

// The descriptor only wakes a wait; the flag says whether a resize came,
// so that the look at every input costs no read of an empty pipe.
bool resize_notice::take() {
  if (!resized.load()) return false;
  drain();
  return resized.exchange(false);
}

void resize_notice::drain() {
  if (wake_read < 0) return;
  char bytes[64];
  while (::read(wake_read, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace k1
