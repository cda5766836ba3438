#include "platform/terminal/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/screen/cp437.h"

namespace k1::testing {
namespace {

// Gives the palette index, or -1 for the default colour. The default is asked about first, since
// such a colour also carries a type of its own.
int colour_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct colour: not what the host sends
}

// Carries the emulator's replies to the program as well as what send is given. user points at
// master_ itself, so the -1 that hang_up stores is seen here; the write then fails and the loop
// ends.
void write_back(const char* bytes, size_t length, void* user) {
  const int fd = *static_cast<int*>(user);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= size_t(n);
  }
}

}  // namespace

int pty_terminal::on_damage(int top, int bottom, int left, int right, void* user) {
  auto* self = static_cast<pty_terminal*>(user);
  for (int r = std::max(top, 0); r < bottom && r < self->rows_; ++r)
    for (int c = std::max(left, 0); c < right && c < self->columns_; ++c)
      ++self->writes_[size_t(r * self->columns_ + c)];
  return 1;
}

int pty_terminal::on_property(int prop, void* value, void* user) {
  auto* self = static_cast<pty_terminal*>(user);
  const auto* v = static_cast<const VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = v->boolean != 0;
  return 1;
}

pty_terminal::pty_terminal(const std::string& program, int rows, int columns,
                           const std::map<std::string, std::string>& environment)
    : rows_(rows), columns_(columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::tcgetattr(slave_, &original_);

  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, write_back, &master_);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* val, void* user) { return on_property(int(prop), val, user); };
    c.damage = [](VTermRect rect, void* user) {
      return on_damage(rect.start_row, rect.end_row, rect.start_col, rect.end_col, user);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Every cell written is told one by one, so a cell written twice counts twice.
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
  writes_.assign(size_t(rows) * size_t(columns), 0);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    ::close(master_);
    if (slave_ > 2) ::close(slave_);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

pty_terminal::~pty_terminal() {
  // Once status_ is set the child has been collected and its number may belong to another process,
  // so it must not be signalled.
  if (child_ > 0 && !status_) {
    ::kill(child_, SIGKILL);
    int st = 0;
    ::waitpid(child_, &st, 0);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

// Waits for the first output only, then reads until the non-blocking master has no more. After
// hang_up the descriptor is -1, which poll passes over, so the call merely waits out its time.
void pty_terminal::pump(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes_read_ += size_t(n);
    vterm_input_write(vt_, buffer, size_t(n));
  }
  vterm_screen_flush_damage(screen_);
}

void pty_terminal::send(const std::string& bytes) { write_back(bytes.data(), bytes.size(), &master_); }

void pty_terminal::resize(int rows, int columns) {
  // The size and writes_ are renewed before vterm_set_size, whose redraw can call on_damage.
  rows_ = rows;
  columns_ = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  writes_.assign(size_t(rows) * size_t(columns), 0);
  vterm_set_size(vt_, rows, columns);
  // What the emulator itself redrew on the resize is none of the program's.
  forget_writes();
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void pty_terminal::signal(int signal_number) { ::kill(child_, signal_number); }

void pty_terminal::hang_up() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the same number again.
  master_ = -1;
}

bool pty_terminal::wait_until(const std::function<bool()>& done, double seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Tested before the clock, so a condition that already holds succeeds even with no time given.
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    pump(20);
  }
  return true;
}

// Returns once no byte has come for quiet seconds, or when seconds have run out, without telling
// which.
void pty_terminal::settle(double quiet, double seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto last = std::chrono::steady_clock::now();
  size_t seen = bytes_read_;
  while (std::chrono::steady_clock::now() < give_up) {
    pump(10);
    if (bytes_read_ != seen) {
      seen = bytes_read_;
      last = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last > std::chrono::duration<double>(quiet)) {
      return;
    }
  }
}

// With 80 columns, row 2 and column 3 give (2 - 1) * 80 + 3 - 1 = 82. The position is not checked.
int pty_terminal::writes_at(int row, int column) const { return writes_[size_t((row - 1) * columns_ + column - 1)]; }

void pty_terminal::forget_writes() { std::fill(writes_.begin(), writes_.end(), 0); }

bool pty_terminal::wait_for_text(const std::string& utf8, double seconds) {
  return wait_until([&] { return screen_contains(utf8); }, seconds);
}

std::optional<int> pty_terminal::wait_exit(double seconds) {
  const bool ended = wait_until(
      [&] {
        int st = 0;
        // A child can be collected just once, so the result is kept. It is the raw wait status, to
        // be read with WIFEXITED and its kin, not the exit code.
        if (!status_ && ::waitpid(child_, &st, WNOHANG) == child_) status_ = st;
        return status_.has_value();
      },
      seconds);
  // Takes in what the program wrote just before it ended.
  if (ended) pump(0);
  return status_;
}

terminal_cell pty_terminal::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  terminal_cell out;
  // An empty cell holds 0 and is given as a space, which keeps the columns of row_text in place.
  out.ch = c.chars[0] == 0 ? U' ' : char32_t(c.chars[0]);
  out.foreground = colour_index(c.fg, true);
  out.background = colour_index(c.bg, false);
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  return out;
}

std::string pty_terminal::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) append_utf8(text, cell(row, column).ch);
  return text;
}

// Looks row by row, so text that wraps onto the next row is not found.
bool pty_terminal::screen_contains(const std::string& utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

int pty_terminal::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int pty_terminal::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// Asked of the slave, which this side keeps open, so it also works after the program has ended.
termios pty_terminal::mode() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

}  // namespace k1::testing
