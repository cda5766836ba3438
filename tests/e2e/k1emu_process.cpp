#include "k1emu_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tmux_session.h"

extern char** environ;

namespace k1::testing {
namespace {

// Only a broken helper comes near these; the test then fails.
constexpr auto start_limit = std::chrono::seconds(10);
constexpr auto dump_limit = std::chrono::seconds(15);
constexpr auto stop_limit = std::chrono::seconds(5);

// True for a hang-up as well as for data, so the read that follows must handle end of file; false
// on time-out or error.
bool readable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

}  // namespace

k1emu_process::k1emu_process(const std::string& options) {
  std::string log = (std::filesystem::temp_directory_path() / "k1emu-log-XXXXXX").string();
  const int log_fd = mkstemp(log.data());
  if (log_fd < 0) return;
  close(log_fd);
  log_ = log;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {built_k1emu().string(), "--pty", "--log", log_};
  if (!options.empty()) args.push_back("--options=" + options);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  out_ = out[0];
  if (pid_ <= 0) return;

  // Its first line is the pty's path.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + start_limit;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!readable(out_, 100)) continue;
    if (read(out_, &c, 1) != 1) break;
    if (c == '\n') {
      device_ = line;
      break;
    }
    line += c;
  }
}

k1emu_process::~k1emu_process() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + stop_limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(20000);
    }
  }
  if (out_ >= 0) close(out_);
  if (!log_.empty()) unlink(log_.c_str());
}

std::vector<uint8_t> k1emu_process::channel_bytes() const {
  std::ifstream in(log_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> k1emu_process::fetch_block(uint8_t memory, uint8_t bank_start) const {
  std::vector<uint8_t> dump;
  if (device_.empty()) return dump;
  const int fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return dump;
  const uint8_t request[] = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, memory, bank_start, 0xF7};
  if (write(fd, request, sizeof request) == ssize_t(sizeof request)) {
    const auto deadline = std::chrono::steady_clock::now() + dump_limit;
    bool started = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!readable(fd, 100)) continue;
      uint8_t buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      bool ended = false;
      for (ssize_t i = 0; i < n && !ended; ++i) {
        if (buffer[i] == 0xF0) started = true;
        // Drops what comes before the F0, and real-time bytes, which MIDI allows inside a dump: FE
        // F0 40 F8 00 F7 becomes F0 40 00 F7.
        if (!started || buffer[i] >= 0xF8) continue;
        dump.push_back(buffer[i]);
        ended = buffer[i] == 0xF7;
      }
      if (ended) break;
    }
  }
  close(fd);
  return dump;
}

}  // namespace k1::testing

namespace k1::testing {

std::optional<termios> k1emu_process::device_mode() const {
  const int fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios mode{};
  const bool got = tcgetattr(fd, &mode) == 0;
  close(fd);
  if (!got) return std::nullopt;
  return mode;
}

bool k1emu_process::set_device_mode(const termios& mode) const {
  const int fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool set = tcsetattr(fd, TCSANOW, &mode) == 0;
  close(fd);
  return set;
}

}  // namespace k1::testing
