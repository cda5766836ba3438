#include "pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/screen/cp437.h"

namespace k1::bench {

pty_program::pty_program(const std::vector<std::string>& arguments, const std::string& directory) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // The child is a copy of the bench, so it leaves by exec or _exit and never runs the caller's
  // code or destructors.
  if (pid_ == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, and the chdir has already happened: a relative program path is
    // resolved from `directory`.
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  last_output_ = steady::now();
}

pty_program::~pty_program() {
  // Once wait_exit has reaped the child its pid may be reused, so it must not be signalled again.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGTERM);
    wait_exit(5.0);
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (master_ >= 0) close(master_);
}

// Waits up to `seconds` and makes at most one read. `fd` only cuts the wait short and is not read
// here; the caller's `done` has to drain it, or the next ppoll returns at once.
void pty_program::read_once(double seconds, int fd) {
  timespec limit{};
  limit.tv_sec = time_t(seconds);
  // The fraction becomes nanoseconds: 1.75 s gives tv_sec 1 and tv_nsec 750,000,000.
  limit.tv_nsec = long((seconds - double(limit.tv_sec)) * 1e9);
  pollfd p[2] = {{master_, POLLIN, 0}, {fd, POLLIN, 0}};
  if (ppoll(p, fd >= 0 ? 2 : 1, &limit, nullptr) <= 0) return;
  if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buffer[8192];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  // After a hang-up ppoll returns immediately, so sleeping out the wait keeps the pump loops from
  // spinning until their deadline.
  if (n <= 0) {
    // The program has gone: nothing more will come.
    nanosleep(&limit, nullptr);
    return;
  }
  output_bytes_ += size_t(n);
  last_output_ = steady::now();
  vterm_input_write(vt_, buffer, size_t(n));
}

void pty_program::pump(double seconds) {
  const auto deadline = steady::now() + std::chrono::duration<double>(seconds);
  for (auto now = steady::now(); now < deadline; now = steady::now()) {
    read_once(std::chrono::duration<double>(deadline - now).count());
  }
}

bool pty_program::pump_until(const std::function<bool()>& done, double seconds) {
  return pump_until(done, seconds, -1);
}

// `done` is tested before each wait of at most 1 ms and once more after the deadline, so even a
// zero timeout tests it once.
bool pty_program::pump_until(const std::function<bool()>& done, double seconds, int fd) {
  const auto deadline = steady::now() + std::chrono::duration<double>(seconds);
  while (steady::now() < deadline) {
    if (done()) return true;
    read_once(0.001, fd);
  }
  return done();
}

// Silence is counted from the last output, even if that came before this call; `limit` bounds the
// wait for a program that keeps drawing.
void pty_program::settle(double quiet, double limit) {
  const auto deadline = steady::now() + std::chrono::duration<double>(limit);
  while (steady::now() < deadline) {
    pump(0.02);
    if (steady::now() - last_output_ > std::chrono::duration<double>(quiet)) return;
  }
}

void pty_program::send(const std::string& bytes) {
  size_t done = 0;
  // A write may accept only part of the bytes; the loop resumes after those taken.
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
  }
}

std::string pty_program::row(int r) const {
  std::string out;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
    if (cell.chars[0] == 0) {
      out += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_utf8(out, char32_t(cell.chars[i]));
    }
  }
  return out;
}

// Adds seven bytes a cell to the text, so a highlight that moves without changing any letter still
// changes the result. It is meant for comparing, not for display.
std::string pty_program::row_signature(int r) const {
  std::string out = row(r);
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
    VTermColor fg = cell.fg;
    VTermColor bg = cell.bg;
    // A cell's colour may be a palette index; the rgb members can be read only after this
    // conversion.
    vterm_screen_convert_color_to_rgb(screen_, &fg);
    vterm_screen_convert_color_to_rgb(screen_, &bg);
    for (const VTermColor& colour : {fg, bg}) {
      out += char(colour.rgb.red);
      out += char(colour.rgb.green);
      out += char(colour.rgb.blue);
    }
    out += char(cell.attrs.reverse);
  }
  return out;
}

bool pty_program::shows(const std::string& text) const {
  for (int r = 1; r <= 25; ++r) {
    if (row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

terminal_cell pty_program::cell(int r, int c) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &raw);
  terminal_cell cell;
  if (raw.chars[0] != 0) cell.ch = char32_t(raw.chars[0]);
  // Gives -1 for a default or direct RGB colour, which has no palette index to report.
  const auto index_of = [](const VTermColor& colour, bool is_default) {
    return !is_default && VTERM_COLOR_IS_INDEXED(&colour) ? int(colour.indexed.idx) : -1;
  };
  cell.foreground_index = index_of(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
  cell.background_index = index_of(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
  VTermColor fg = raw.fg;
  VTermColor bg = raw.bg;
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  // Packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
  cell.foreground_rgb = uint32_t(fg.rgb.red) << 16 | uint32_t(fg.rgb.green) << 8 | fg.rgb.blue;
  cell.background_rgb = uint32_t(bg.rgb.red) << 16 | uint32_t(bg.rgb.green) << 8 | bg.rgb.blue;
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

void pty_program::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = (unsigned short)rows;
  size.ws_col = (unsigned short)columns;
  // The kernel tells the program of the new size with SIGWINCH; the emulated screen is separate
  // and has to be resized as well.
  ioctl(master_, TIOCSWINSZ, &size);
  vterm_set_size(vt_, rows, columns);
}

long pty_program::wake_ups() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // Matching at position 0 passes over the "nonvoluntary" line; 24 is the length of the label
    // with its colon.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

double pty_program::cpu_seconds() const {
  {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    unsigned long long nanoseconds = 0;
    // The first field is time on the CPU in nanoseconds. If it is missing or zero, the coarser
    // clock ticks below are used.
    if (in >> nanoseconds && nanoseconds > 0) return double(nanoseconds) * 1e-9;
  }
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or parentheses, so fields are counted
  // from the last one, starting at field 3.
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  // With 100 ticks a second, utime 150 and stime 50 give 2.0 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long pty_program::peak_rss_kb() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Returns the exit code, 128 plus the signal number (SIGTERM, 15, gives 143), or -1 if the child
// is still running at the deadline.
int pty_program::wait_exit(double seconds) {
  const auto deadline = steady::now() + std::chrono::duration<double>(seconds);
  while (steady::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Reading on while waiting lets a program blocked on a full terminal buffer finish its output
    // and exit.
    pump(0.02);
  }
  return -1;
}

}  // namespace k1::bench
