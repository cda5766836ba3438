// The helper program that serves the emulated K1 on a device, run as the
// end-to-end tests run it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/links/midi_ports.h"

extern char** environ;

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

const bytes presence_request = {0xF0, 0x40, 0x00, 0x60, 0xF7};
const bytes presence_answer = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};

// Generous: only a broken helper gets near it, and then the test fails.
constexpr int give_up_ms = 10000;

bool expired(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(give_up_ms);
}

// The helper with its standard output on a pipe; the pipe reaches end of
// file when the helper has ended.
class helper {
 public:
  explicit helper(std::vector<std::string> args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), K1_K1EMU);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, K1_K1EMU, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~helper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  // One line of its output, without the line end.
  std::string line() {
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    char c = 0;
    while (!expired(start)) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1 || c == '\n') break;
      text += c;
    }
    return text;
  }

  // Its exit status once it has ended by itself; -1 when it did not.
  int exit_status() {
    const auto start = std::chrono::steady_clock::now();
    char buffer[256];
    while (!expired(start)) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out_, buffer, sizeof buffer) <= 0) break;
    }
    if (expired(start)) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void stop() const { kill(pid_, SIGTERM); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

bytes exchange(int fd, const bytes& request, size_t answer_length) {
  EXPECT_EQ(write(fd, request.data(), request.size()), ssize_t(request.size()));
  bytes got;
  const auto start = std::chrono::steady_clock::now();
  while (got.size() < answer_length && !expired(start)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    uint8_t buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

TEST(k1emu, answers_on_the_device_it_is_given_and_ends_when_the_device_goes) {
  // Close-on-exec: a master the helper inherited would keep the pty alive.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  // Raw before the helper opens it, so nothing written early is echoed.
  const int keep = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  tcgetattr(keep, &mode);
  cfmakeraw(&mode);
  tcsetattr(keep, TCSANOW, &mode);

  helper h({"--device", slave});
  ASSERT_TRUE(h.started());
  EXPECT_EQ(exchange(master, presence_request, presence_answer.size()), presence_answer);
  close(master);
  close(keep);
  EXPECT_EQ(h.exit_status(), 0);
}

TEST(k1emu, makes_a_pty_that_a_midi_port_opens_and_stops_on_request) {
  helper h({"--pty", "--options", "nocard"});
  ASSERT_TRUE(h.started());
  const std::string path = h.line();
  ASSERT_FALSE(path.empty());
  {
    std::unique_ptr<midi_link> link = open_midi_port(path);
    // A card request goes unanswered with nocard; presence still works.
    bytes request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0xF7};
    request.insert(request.end(), presence_request.begin(), presence_request.end());
    for (uint8_t b : request) ASSERT_TRUE(link->send(b, 0.0));
    bytes got;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < presence_answer.size() && !expired(start)) {
      pollfd p{link->fd(), POLLIN, 0};
      poll(&p, 1, 100);
      uint8_t buffer[64];
      const size_t n = link->receive(0.0, buffer, sizeof buffer);
      got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, presence_answer);
  }
  h.stop();
  EXPECT_EQ(h.exit_status(), 0);
}

TEST(k1emu, refuses_bad_options_and_arguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"--device", "/dev/null", "--options", "warp"},
      {"--pty", "--device", "/dev/null"},
      {},
      {"--fd", "x"},
  };
  for (const auto& args : cases) {
    helper h(args);
    ASSERT_TRUE(h.started());
    EXPECT_EQ(h.exit_status(), 2);
  }
}

}  // namespace
}  // namespace k1
