#include "support/pipe_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace k1::testing {

pipe_pair::pipe_pair() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }

pipe_pair::~pipe_pair() {
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

void pipe_pair::close_reader() {
  close(fds[0]);
  fds[0] = -1;
}

void pipe_pair::close_writer() {
  close(fds[1]);
  fds[1] = -1;
}

}  // namespace k1::testing
