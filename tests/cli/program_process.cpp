#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <iterator>

extern char** environ;

namespace k1::testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

program_process::program_process(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                 const std::string& stdout_path)
    : catching_stdout_(stdout_path.empty()) {
  const std::string out_path = catching_stdout_ ? (captures_.path() / "out").string() : stdout_path;
  const std::string err_path = (captures_.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  int unread[2] = {-1, -1};
  if (stdout_path == closed_pipe && pipe2(unread, O_CLOEXEC) == 0) {
    close(unread[0]);
    posix_spawn_file_actions_adddup2(&actions, unread[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // A session of its own: no controlling terminal, as under cron.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> words = arguments;
  words.insert(words.begin(), K1_CLI_PROGRAM);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The default catalogue (where a command journals) is the run's own,
  // never the home of whoever runs the tests.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) environment.emplace_back(*e);
  }
  environment.push_back("XDG_DATA_HOME=" + (captures_.path() / "data").string());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, K1_CLI_PROGRAM, &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
  if (unread[1] >= 0) close(unread[1]);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

program_process::~program_process() {
  if (pid_ > 0) {
    // SIGKILL cannot be caught, so the waitpid that follows does not hang on a child that ignores
    // signals.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void program_process::send_signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

bool program_process::has_ended() {
  if (pid_ > 0 && waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
    // A reaped pid may be reused by the system, so it is forgotten before anything could signal
    // it.
    pid_ = -1;
    ended_ = true;
  }
  return ended_;
}

program_result program_process::wait() {
  program_result r;
  if (pid_ > 0) {
    while (waitpid(pid_, &wait_status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ended_ = true;
  }
  // A program that never started gives the default result, status -1 and no signal.
  if (!ended_) return r;
  const int status = wait_status_;
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.killed_by = WTERMSIG(status);
  if (catching_stdout_) r.out = read_text(captures_.path() / "out");
  r.err = read_text(captures_.path() / "err");
  return r;
}

program_result run_program(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                           const std::string& stdout_path) {
  program_process p(directory, arguments, stdout_path);
  return p.wait();
}

}  // namespace k1::testing
