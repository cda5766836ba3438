#include "platform/terminal/resize_notice.h"

#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

namespace k1 {
namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// The descriptor wakes a blocked wait; once the resize is taken it must be
// empty again, or every wait after it would return at once.
TEST(resize_notice, a_resize_wakes_the_descriptor_and_is_taken_once) {
  resize_notice notice;
  ASSERT_GE(notice.fd(), 0);
  EXPECT_FALSE(notice.take());
  ASSERT_EQ(::raise(SIGWINCH), 0);
  ASSERT_EQ(::raise(SIGWINCH), 0);
  EXPECT_TRUE(readable(notice.fd()));
  EXPECT_TRUE(notice.take());
  EXPECT_FALSE(readable(notice.fd()));
  EXPECT_FALSE(notice.take());
}

// A wait that finds the descriptor readable empties it; the resize itself
// is still there for the next look.
TEST(resize_notice, draining_the_descriptor_keeps_the_resize) {
  resize_notice notice;
  ASSERT_EQ(::raise(SIGWINCH), 0);
  notice.drain();
  EXPECT_FALSE(readable(notice.fd()));
  EXPECT_TRUE(notice.take());
  EXPECT_FALSE(notice.take());
}

}  // namespace
}  // namespace k1
