#include "command_on_a_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tmux_session.h"

extern char** environ;

namespace k1::testing {
namespace {

// Only a program that hangs comes near this; the test then fails.
constexpr auto run_limit = std::chrono::seconds(30);

std::vector<std::string> command_words(const std::vector<std::string>& arguments, const std::string& before) {
  std::vector<std::string> words = {built_program().string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  if (before.empty()) return words;
  std::string line = before + "; exec";
  for (const std::string& w : words) line += " " + shell_quoted(w);
  return {"/bin/sh", "-c", line};
}

}  // namespace

command_on_a_terminal::command_on_a_terminal(const std::vector<std::string>& arguments, const std::string& before) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const std::string slave = ptsname(master_);
  std::vector<std::string> words = command_words(arguments, before);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

command_on_a_terminal::~command_on_a_terminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void command_on_a_terminal::send_signal(int sig) const { kill(pid_, sig); }

bool command_on_a_terminal::wait_for(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + run_limit;
  while (shown_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
  }
  return true;
}

std::optional<int> command_on_a_terminal::wait_exit() {
  const auto deadline = std::chrono::steady_clock::now() + run_limit;
  int raw = 0;
  while (waitpid(pid_, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    read_some();
  }
  pid_ = -1;
  while (read_some()) {
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return 128 + WTERMSIG(raw);
}

bool command_on_a_terminal::read_some() {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, 50) <= 0) return pid_ > 0;
  char buffer[512];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  shown_.append(buffer, size_t(n));
  return true;
}

}  // namespace k1::testing
