// A run started with some of its standard descriptors closed gets them on
// /dev/null, so nothing it opens later takes their numbers.
#include "platform/pc/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k1 {
namespace {

bool is_dev_null(int fd) {
  struct stat st {};
  struct stat null {};
  return fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
}

// In a child, so the test's own descriptors stay as they are: closes
// `closed`, mends, and answers through its exit status which check failed.
int status_of_child_with_closed(const std::vector<int>& closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const int fd : closed) close(fd);
    if (!open_closed_standard_descriptors()) _exit(10);
    for (const int fd : closed) {
      if (!is_dev_null(fd)) _exit(20 + fd);
    }
    // The next file opened lands above the standard three.
    const int next = open("/", O_RDONLY | O_DIRECTORY);
    if (next <= STDERR_FILENO) _exit(30);
    _exit(0);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(standard_descriptors, each_closed_one_is_opened_on_dev_null_and_the_next_open_lands_above_them) {
  const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    std::string shown;
    for (const int fd : closed) shown += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + shown);
    EXPECT_EQ(status_of_child_with_closed(closed), 0);
  }
}

// What is open stays what it was: a descriptor is never replaced.
TEST(standard_descriptors, an_open_one_is_left_alone) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(STDIN_FILENO);
    if (!open_closed_standard_descriptors()) _exit(10);
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISFIFO(out.st_mode)) _exit(11);
    _exit(is_dev_null(STDIN_FILENO) ? 0 : 12);
  }
  close(ends[1]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  close(ends[0]);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
}

}  // namespace
}  // namespace k1
