#include "tmux_session.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace k1::testing {
namespace {

// Gives back the command's standard output and drops its exit status, so a failed command looks
// like one that printed nothing.
std::string run_capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// A file that cannot be opened reads as empty text, which the callers' atoi turns into 0.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Tests every 50 ms and once more after the deadline, so a condition that came true during the
// last sleep still counts, and a wait of 0 seconds tests once.
template <typename Pred>
bool poll_until(double seconds, Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

// Tells sessions of one test process apart; the pid in the socket name does so between processes
// running at once.
std::atomic<int> session_counter{0};

}  // namespace

std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

tmux_session::tmux_session(const std::string& command, const std::filesystem::path& directory) {
  socket_ = "k1e2e-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++);
  state_dir_ = std::filesystem::temp_directory_path() / socket_;
  std::filesystem::create_directories(state_dir_);
  const std::string state = state_dir_.string();
  // The wrapper records the program's pid, its exit status and the
  // terminal's mode after it (each file moved into place whole, so a
  // reader never sees half of one), then keeps the pane open for reading.
  const std::string inner = "echo $$ > " + shell_quoted(state + "/pid.part") + "; mv " +
                            shell_quoted(state + "/pid.part") + " " + shell_quoted(state + "/pid") + "; exec " +
                            command;
  const std::string wrapper = "cd " + shell_quoted(directory.string()) + " && sh -c " + shell_quoted(inner) +
                              "; echo $? > " + shell_quoted(state + "/status") + "; stty -a > " +
                              shell_quoted(state + "/stty.part") + " 2>&1; mv " + shell_quoted(state + "/stty.part") +
                              " " + shell_quoted(state + "/stty") + "; sleep 600";
  tmux("-f /dev/null new-session -d -x 80 -y 25 -s main " +
       shell_quoted("env LANG=C.UTF-8 sh -c " + shell_quoted(wrapper)));
  tmux("set-option -g escape-time 5");
}

// The server goes first, ending the pane's shell and its long sleep. The error code keeps a failed
// removal from throwing out of the destructor.
tmux_session::~tmux_session() {
  tmux("kill-server");
  std::error_code ec;
  std::filesystem::remove_all(state_dir_, ec);
}

std::string tmux_session::tmux(const std::string& arguments) const {
  return run_capture("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void tmux_session::keys(const std::vector<std::string>& names) {
  for (const std::string& k : names) {
    tmux("send-keys -t main " + shell_quoted(k));
    // A key at a time, as a person types: lets an Escape stand alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

// With -l tmux looks up no key names, so "Enter" types five letters.
void tmux_session::text(const std::string& literal) {
  tmux("send-keys -t main -l " + shell_quoted(literal));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void tmux_session::raw(const std::string& bytes) {
  std::string hex;
  // Unsigned, or a byte such as 0x9B could be sign-extended and print as more than two digits.
  for (unsigned char b : bytes) {
    std::array<char, 4> digits{};
    std::snprintf(digits.data(), digits.size(), " %02x", b);
    hex += digits.data();
  }
  tmux("send-keys -t main -H" + hex);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

std::vector<std::string> tmux_session::screen() const {
  std::vector<std::string> rows;
  std::istringstream in(tmux("capture-pane -p -t main"));
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  // Padded so that tests can index 25 rows even when the capture came back short or empty.
  if (rows.size() < 25) rows.resize(25);
  return rows;
}

std::string tmux_session::screen_with_attributes() const { return tmux("capture-pane -p -e -t main"); }

std::string tmux_session::screen_text() const {
  std::string text;
  for (const std::string& r : screen()) text += r + "\n";
  return text;
}

void tmux_session::resize(int columns, int rows) {
  tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// Rows count from 1; a row outside the screen throws.
std::string tmux_session::row(int r) const { return screen().at(size_t(r - 1)); }

bool tmux_session::wait_for(const std::string& text, double seconds) const {
  return poll_until(seconds, [&] {
    for (const std::string& r : screen()) {
      if (r.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

// Also true for text that has not appeared yet, so wait for it to show first.
bool tmux_session::wait_gone(const std::string& text, double seconds) const {
  return poll_until(seconds, [&] {
    for (const std::string& r : screen()) {
      if (r.find(text) != std::string::npos) return false;
    }
    return true;
  });
}

bool tmux_session::wait_until(const std::function<bool(const std::vector<std::string>&)>& test, double seconds) const {
  return poll_until(seconds, [&] { return test(screen()); });
}

std::optional<int> tmux_session::wait_exit(double seconds) const {
  const auto status_file = state_dir_ / "status";
  // Waits for the mode file, the last one written, and not for the status file it reads next.
  if (!poll_until(seconds, [&] { return std::filesystem::exists(state_dir_ / "stty"); })) return std::nullopt;
  return std::atoi(read_file(status_file).c_str());
}

// Does not wait: before wait_exit has succeeded this may be empty.
std::string tmux_session::terminal_mode_after_exit() const { return read_file(state_dir_ / "stty"); }

int tmux_session::program_pid() const {
  poll_until(10.0, [&] { return std::filesystem::exists(state_dir_ / "pid"); });
  return std::atoi(read_file(state_dir_ / "pid").c_str());
}

void tmux_session::signal(int signal_number) const {
  const int pid = program_pid();
  // A pid of 0 would send the signal to the test's own process group.
  if (pid > 0) kill(pid, signal_number);
}

std::filesystem::path built_program() {
#ifdef K1_E2E_PROGRAM
  return K1_E2E_PROGRAM;
#else
  return built_tool("k1tonquill");
#endif
}

std::filesystem::path built_k1emu() {
#ifdef K1_E2E_K1EMU
  return K1_E2E_K1EMU;
#else
  return built_tool("k1emu");
#endif
}

// Prefers the top of the build directory and falls back to its tests directory without checking
// that the tool is there.
std::filesystem::path built_tool(const std::string& name) {
  const char* dir = std::getenv("K1_BUILD_DIR");
  if (dir == nullptr) throw std::runtime_error("K1_BUILD_DIR is not set");
  const std::filesystem::path top = std::filesystem::path(dir) / name;
  if (std::filesystem::exists(top)) return top;
  return std::filesystem::path(dir) / "tests" / name;
}

}  // namespace k1::testing
