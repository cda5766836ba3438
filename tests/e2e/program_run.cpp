#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace k1::testing {
namespace {

// Only a program that hangs comes near this; the test then fails.
constexpr auto run_limit = std::chrono::seconds(30);

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The filter applies to inherited entries alone, so a caller can still set K1TONQUILL_MIDI through
// `added`.
std::vector<std::string> environment_for_run(const std::vector<std::string>& added) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("K1TONQUILL_MIDI=")) env.push_back(entry);
  }
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

// The pointers lead into `texts`, which must outlive them unchanged; the null at the end is how
// the spawn call finds the end of the array.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::optional<int> wait_for_end(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + run_limit;
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie is left.
      waitpid(pid, &raw, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // As a shell reports it: death by SIGTERM (15) gives 143.
  return 128 + WTERMSIG(raw);
}

}  // namespace

running_program::running_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment, int stdout_fd) {
  std::string pattern = (std::filesystem::temp_directory_path() / "k1run-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  const std::string out_path = dir_ + "/out";
  const std::string err_path = dir_ + "/err";

  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = environment_for_run(environment);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

running_program::~running_program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void running_program::send_signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

finished_run running_program::wait() {
  finished_run run;
  if (pid_ > 0) run.status = wait_for_end(pid_);
  pid_ = -1;
  if (dir_.empty()) return run;
  run.out = read_whole(dir_ + "/out");
  run.err = read_whole(dir_ + "/err");
  return run;
}

finished_run run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment) {
  running_program running(program, arguments, environment);
  return running.wait();
}

finished_run run_into_closed_pipe(const std::string& program, const std::vector<std::string>& arguments) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  // Nobody will ever read: the first write meets a pipe without a reader.
  close(ends[0]);
  running_program running(program, arguments, {}, ends[1]);
  close(ends[1]);
  return running.wait();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace k1::testing
