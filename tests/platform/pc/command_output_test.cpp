// A command's standard output and error: every byte out or the failure
// known, and progress drawn only where a person may be watching.
#include "platform/pc/command_output.h"

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/command_signals.h"
#include "support/pipe_pair.h"

namespace k1 {
namespace {

using testing::pipe_pair;

std::string read_all(int fd) {
  std::string text;
  char block[4096];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, size_t(n));
  return text;
}

// `k1tonquill info bank.k1 | head -1`: with the reader gone, the command
// sees a failed write instead of being killed by SIGPIPE.
TEST(descriptor_output, a_pipe_whose_reader_is_gone_is_a_failed_write_under_the_guard) {
  pipe_pair p;
  const command_signal_guard guard;
  descriptor_output out(p.fds[1]);
  out.write("first\n");
  EXPECT_FALSE(out.failed());
  char got[6] = {};
  ASSERT_EQ(read(p.fds[0], got, sizeof got), ssize_t(sizeof got));
  EXPECT_EQ(std::string(got, sizeof got), "first\n");
  p.close_reader();
  out.write("second\n");
  EXPECT_TRUE(out.failed());
}

// The standard streams are descriptors 1 and 2, whatever they lead to: a
// terminal shows progress, a pipe or file does not.
TEST(descriptor_output, the_standard_streams_write_to_descriptors_1_and_2_and_know_a_terminal) {
  int master = -1, line = -1;
  ASSERT_EQ(openpty(&master, &line, nullptr, nullptr, nullptr), 0);
  pipe_pair to_out, to_err;
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  ASSERT_GE(saved_out, 0);
  ASSERT_GE(saved_err, 0);

  dup2(to_out.fds[1], STDOUT_FILENO);
  dup2(to_err.fds[1], STDERR_FILENO);
  descriptor_output out = descriptor_output::standard_output();
  descriptor_output err = descriptor_output::standard_error();
  out.write("to stdout\n");
  err.write("to stderr\n");
  const bool out_on_pipe_is_terminal = out.is_terminal();
  const bool err_on_pipe_is_terminal = err.is_terminal();
  dup2(line, STDERR_FILENO);
  const bool err_on_pty_is_terminal = err.is_terminal();

  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  close(line);
  close(master);
  for (pipe_pair* p : {&to_out, &to_err}) {
    close(p->fds[1]);
    p->fds[1] = -1;
  }
  EXPECT_EQ(read_all(to_out.fds[0]), "to stdout\n");
  EXPECT_EQ(read_all(to_err.fds[0]), "to stderr\n");
  EXPECT_FALSE(out.failed());
  EXPECT_FALSE(err.failed());
  EXPECT_FALSE(out_on_pipe_is_terminal);
  EXPECT_FALSE(err_on_pipe_is_terminal);
  EXPECT_TRUE(err_on_pty_is_terminal);
}

}  // namespace
}  // namespace k1
