#include "platform/terminal/terminal_host.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/clock/absolute_sleep.h"
#include "platform/environment/environment_variables.h"
#include "platform/terminal/colour_map.h"
#include "platform/terminal/frame_tracker.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/mouse_decoder.h"
#include "platform/terminal/resize_notice.h"

namespace k1 {
namespace {
constexpr int ctrl_c = 3;
}  // namespace
namespace {

constexpr int escape_delay_ms = 25;
// Keeps one call from starving the program when a paste floods the input.
constexpr int max_inputs_per_read = 4096;
// Input is read when the last wait saw the terminal readable, or when
// curses may still hold some; at the latest this long after the last
// read, for a path that never waits. Each read that finds nothing costs
// two system calls, twice each wake-up of a transfer.
constexpr double longest_unread_input = 0.1;

// A capability string of the terminal description, empty when it has none.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

void write_to_terminal(const std::string& bytes) {
  std::fflush(stdout);
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= size_t(n);
  }
}

enum class terminal_fitness { usable, unknown, cannot_place_the_cursor };

// What TERM's description says, read before curses starts: a type that
// cannot address the cursor (dumb, a hardcopy terminal) would get a blank
// or garbled screen, so it is refused before a byte is drawn.
terminal_fitness fitness_of_terminal() {
  int found = 0;
  // Refused here too: a hardcopy or a generic type (found is 1 then).
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) {
    return found == 1 ? terminal_fitness::cannot_place_the_cursor : terminal_fitness::unknown;
  }
  const bool addressable = !capability("cup").empty() && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  return addressable ? terminal_fitness::usable : terminal_fitness::cannot_place_the_cursor;
}

bool colour_refused() {
  const std::optional<std::string> v = environment_value(environment::no_color);
  return v && !v->empty();
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool encodable_in_locale(wchar_t ch) {
  std::mbstate_t st{};
  std::array<char, MB_LEN_MAX> buffer{};
  return std::iswprint(wint_t(ch)) && std::wcrtomb(buffer.data(), ch, &st) != size_t(-1);
}

// A terminal that has hung up (a closed window, a dropped line) polls as
// hung up or in error, also with input said to be waiting: reading it
// gives nothing and writing to it fails, for ever.
bool hung_up(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

// A frame written to a terminal that has gone is lost like the terminal:
// end as its hang-up signal would.
void throw_if_terminal_gone() {
  std::array<pollfd, 2> ends{{{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}}};
  if (::poll(ends.data(), nfds_t(ends.size()), 0) > 0 && (hung_up(ends[0].revents) || hung_up(ends[1].revents))) {
    throw terminal_signal{SIGHUP};
  }
}

void sleep_for(double seconds) {
  if (!(seconds > 0)) return;
  timespec ts{};
  ts.tv_sec = time_t(seconds);
  ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    throw_if_terminal_signal();
  }
}

// How one CP437 byte goes to the terminal: as a wide character, or as a
// line drawing or ASCII character in the narrow form.
struct rendered_glyph {
  bool wide = true;
  wchar_t wch = L' ';
  chtype narrow = ' ';
};

std::array<rendered_glyph, 256> make_glyphs(bool utf8, bool line_drawing_available) {
  std::array<rendered_glyph, 256> table;
  for (int b = 0; b < 256; ++b) {
    const glyph g = glyph_of(uint8_t(b));
    rendered_glyph& r = table[b];
    const auto wch = wchar_t(g.unicode);
    if (utf8 && ::wcwidth(wch) == 1) {
      r = {true, wch, 0};
    } else if (g.line_drawing != 0 && line_drawing_available) {
      r = {false, 0, NCURSES_ACS(g.line_drawing)};
    } else if (!utf8 && encodable_in_locale(wch)) {
      r = {true, wch, 0};
    } else {
      r = {false, 0, chtype(uint8_t(g.ascii))};
    }
  }
  return table;
}

std::vector<std::string> wrap_words(const std::string& text, int width) {
  std::vector<std::string> wrapped;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
      wrapped.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) wrapped.push_back(line);
  return wrapped;
}

}  // namespace

struct terminal_host::state {
  explicit state(const clock& t) : time(t) {}

  const clock& time;
  std::unique_ptr<terminal_restore_guard> guard;
  std::unique_ptr<resize_notice> resizes;
  SCREEN* curses_screen = nullptr;
  std::string alternate_enter;
  std::string alternate_leave;
  colour_depth depth = colour_depth::mono;
  short first_pair = 0;
  bool mouse_available = false;
  bool own_motion_tracking = false;
  std::array<rendered_glyph, 256> glyphs{};
  // Keys whose codes curses makes up at run time for this terminal.
  std::unordered_map<int, key_event> bound_keys;
  mouse_report_reader reports;
  std::vector<read_item> read_items;
  frame_tracker frame;

  int origin_row = 0;
  int origin_column = 0;
  bool too_small = false;
  bool notice_shown = false;
  bool resized = true;
  int cursor_visibility = -1;
  int cursor_row = -1;
  int cursor_column = -1;
  bool input_may_wait = true;
  double last_input_read = 0;

  // What animation_delay redraws; only read while the program that
  // presented them is running.
  const text_screen* last_screen = nullptr;
  const mouse_state* last_mouse = nullptr;

  void open_terminal();
  void keep_normal_screen();
  void set_up_colours();
  void set_up_mouse();
  void set_up_keys();
  void take_new_size();
  void update_geometry();
  void update_reset_bytes();
  void draw_notice();
  void draw_cell(int index);
  void place_cursor(const text_screen& screen);
  void set_cursor_visibility(int visibility);
  int read_rest_of_report(wint_t& input);
  void take_mouse(keyboard& keys, mouse_state& mouse);
  void take_report(const terminal_mouse& report, keyboard& keys, mouse_state& mouse);
  void take_input(terminal_input input, keyboard& keys, mouse_state& mouse);
  void take_read_items(keyboard& keys, mouse_state& mouse);
  void close_terminal();
};

void terminal_host::state::open_terminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw std::runtime_error("K1 Tonquill needs a terminal: standard input and output must be a terminal.");
  }
  guard = std::make_unique<terminal_restore_guard>(STDOUT_FILENO);
  resizes = std::make_unique<resize_notice>();
  const terminal_fitness fitness = fitness_of_terminal();
  if (fitness == terminal_fitness::usable) curses_screen = newterm(nullptr, stdout, stdin);
  if (curses_screen == nullptr) {
    const std::string named = std::string("K1 Tonquill cannot use this terminal (") + environment::term.name + "=" +
                              environment_value(environment::term).value_or("") + ")";
    if (fitness == terminal_fitness::cannot_place_the_cursor) {
      throw std::runtime_error(
          named + ": it cannot place the cursor; set TERM to a full-screen terminal type, such as xterm-256color.");
    }
    throw std::runtime_error(named + ": set TERM to a terminal type it knows, such as xterm-256color.");
  }
  keep_normal_screen();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(escape_delay_ms);
  set_up_colours();
  set_up_mouse();
  set_up_keys();
  glyphs = make_glyphs(locale_is_utf8(), !capability("acsc").empty());
  update_geometry();
  update_reset_bytes();
}

// curses switches to the alternate screen on start and back on the end,
// which would wipe the last frame. Leaving it at once puts the program on
// the normal screen; entering it again just before the end lets curses'
// own leaving return to the normal screen with the cursor where it was
// put. The bytes go straight to the terminal, after what curses has sent.
void terminal_host::state::keep_normal_screen() {
  alternate_enter = capability("smcup");
  alternate_leave = capability("rmcup");
  if (alternate_enter.empty() || alternate_leave.empty()) return;
  wnoutrefresh(stdscr);
  doupdate();
  write_to_terminal(alternate_leave);
  clearok(curscr, TRUE);
}

void terminal_host::state::set_up_colours() {
  const bool refused = colour_refused();
  if (!refused && has_colors()) start_color();
  depth = choose_colour_depth(refused, has_colors(), COLORS, COLOR_PAIRS);
  if (depth == colour_depth::mono) return;
  first_pair = short(pair_offset(depth, COLOR_PAIRS));
  if (first_pair == 0) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int p = first_pair == 0 ? 1 : 0; p < pair_count(depth); ++p) {
    const pair_colours c = colours_of_pair(short(p), depth);
    init_pair(short(p + first_pair), c.foreground, c.background);
  }
  // What curses clears with: the resting colour, also around the screen.
  wbkgdset(stdscr, ' ' | chtype(COLOR_PAIR(first_pair)));
}

void terminal_host::state::set_up_mouse() {
  const mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | REPORT_MOUSE_POSITION;
  mouse_available = mousemask(wanted, nullptr) != 0 && has_mouse();
  if (!mouse_available) return;
  mouseinterval(0);
  // For xterm-style reporting curses asks only for button events; the
  // pointer follows the mouse only with motion tracking on as well.
  const std::string kmous = capability("kmous");
  if (kmous.starts_with("\033[")) {
    write_to_terminal("\033[?1003h");
    own_motion_tracking = true;
  }
  // curses reads the rest of an SGR report with blocking reads up to any
  // final byte: one cut short stops the program until a key comes, and one
  // with a stray letter in it ends there, the rest arriving as keys. The
  // report reader takes SGR whole or not at all, so curses is left only
  // X10, which it reads byte for byte where wget_wch would take a value
  // past 95 for part of a UTF-8 character.
  if (kmous == "\033[<") define_key(kmous.c_str(), 0);
}

void terminal_host::state::set_up_keys() {
  for (std::string_view name : modified_key_capabilities()) {
    const std::string seq = capability(std::string(name).c_str());
    if (seq.empty()) continue;
    const int code = key_defined(seq.c_str());
    if (code <= 0) continue;
    if (auto key = decode_modified_key(name)) bound_keys[code] = *key;
  }
  // Sequences the description lacks get codes of ours; ones it names with
  // a code of its own (xterm's kpSUB for ESC O m) are mapped from that code.
  for (const key_sequence& s : extra_key_sequences()) {
    const std::string seq(s.bytes);
    const int code = key_defined(seq.c_str());
    if (code == 0) {
      define_key(seq.c_str(), s.code);
    } else if (code > 0 && !decode_key(code, true) && !bound_keys.contains(code)) {
      if (auto key = decode_key(s.code, true)) bound_keys[code] = *key;
    }
  }
}

// The size the terminal has now, told to curses without a repaint of its
// own: the host repaints once, from its frame.
void terminal_host::state::take_new_size() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (is_term_resized(size.ws_row, size.ws_col)) resize_term(size.ws_row, size.ws_col);
}

void terminal_host::state::update_geometry() {
  too_small = LINES < screen_rows || COLS < screen_columns;
  origin_row = too_small ? 0 : (LINES - screen_rows) / 2;
  origin_column = too_small ? 0 : (COLS - screen_columns) / 2;
}

void terminal_host::state::update_reset_bytes() {
  std::string reset = capability("sgr0") + capability("op") + capability("cnorm") + capability("rmkx");
  if (own_motion_tracking) reset += "\033[?1003l";
  if (mouse_available) reset += "\033[?1006l\033[?1000l";
  const std::string cup = capability("cup");
  if (!cup.empty()) reset += tiparm(cup.c_str(), LINES - 1, 0);
  reset += "\r\n";
  guard->set_reset_bytes(reset);
}

void terminal_host::state::draw_notice() {
  werase(stdscr);
  const std::string text = "K1 Tonquill needs a terminal of at least 80 x 25 characters; this one has " +
                           std::to_string(COLS) + " x " + std::to_string(LINES) + ". Please make it larger.";
  const std::vector<std::string> notice = wrap_words(text, std::max(COLS, 1));
  for (int i = 0; i < int(notice.size()) && i < LINES; ++i) mvwaddnstr(stdscr, i, 0, notice[i].c_str(), COLS);
  notice_shown = true;
}

void terminal_host::state::draw_cell(int index) {
  const shown_cell& shown = frame.shown(index);
  cell_style style = style_of(shown.c.attr, depth);
  // The pointer is the cell under it in inverse video.
  if (shown.pointer) style.reverse = !style.reverse;
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  const int y = origin_row + index / screen_columns;
  const int x = origin_column + index % screen_columns;
  const rendered_glyph& g = glyphs[shown.c.ch];
  if (g.wide) {
    const std::array<wchar_t, 2> text{g.wch, L'\0'};
    cchar_t cc{};
    setcchar(&cc, text.data(), attrs, short(style.pair + first_pair), nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  } else {
    mvwaddch(stdscr, y, x, g.narrow | attrs | chtype(COLOR_PAIR(style.pair + first_pair)));
  }
}

void terminal_host::state::set_cursor_visibility(int visibility) {
  if (visibility == cursor_visibility) return;
  curs_set(visibility);
  cursor_visibility = visibility;
}

void terminal_host::state::place_cursor(const text_screen& screen) {
  if (too_small || !screen.cursor_shown()) {
    set_cursor_visibility(0);
    return;
  }
  set_cursor_visibility(1);
  wmove(stdscr, origin_row + screen.cursor_row() - 1, origin_column + screen.cursor_column() - 1);
}

// curses waits its escape delay for each further byte of a key sequence;
// the rest of a report curses did not read gets the same time to come.
int terminal_host::state::read_rest_of_report(wint_t& input) {
  wtimeout(stdscr, escape_delay_ms);
  const int result = wget_wch(stdscr, &input);
  nodelay(stdscr, TRUE);
  return result;
}

// When more input follows a report in the same read, curses queues several
// events behind one KEY_MOUSE and hands out the newest first: all of them
// are taken, oldest first, or a click followed by a move is lost.
void terminal_host::state::take_mouse(keyboard& keys, mouse_state& mouse) {
  std::vector<MEVENT> events;
  MEVENT ev{};
  while (getmouse(&ev) == OK) events.insert(events.begin(), ev);
  for (const MEVENT& event : events) {
    terminal_mouse report;
    report.column = event.x + 1;
    report.row = event.y + 1;
    report.pressed = (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0;
    report.released = (event.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) != 0;
    take_report(report, keys, mouse);
  }
}

void terminal_host::state::take_report(const terminal_mouse& report, keyboard& keys, mouse_state& mouse) {
  if (too_small || !mouse_available) return;
  const std::optional<mouse_report> placed = on_screen(report, {COLS, LINES, origin_column, origin_row});
  if (!placed) return;
  for (const mouse_event& e : apply_mouse_report(*placed, mouse)) keys.push_mouse(e);
}

void terminal_host::state::take_read_items(keyboard& keys, mouse_state& mouse) {
  std::vector<read_item> items;
  items.swap(read_items);
  for (const read_item& item : items) {
    if (const auto* input = std::get_if<terminal_input>(&item)) {
      take_input(*input, keys, mouse);
    } else {
      take_report(std::get<terminal_mouse>(item), keys, mouse);
    }
  }
}

void terminal_host::state::take_input(terminal_input input, keyboard& keys, mouse_state& mouse) {
  const int code = input.code;
  if (input.is_function_key) {
    if (code == KEY_RESIZE) {
      resized = true;
      return;
    }
    if (code == KEY_MOUSE) {
      take_mouse(keys, mouse);
      return;
    }
    if (auto it = bound_keys.find(code); it != bound_keys.end()) {
      keys.press(it->second);
      return;
    }
  }
  // Ctrl-C in raw mode is a byte, not a signal; it stays the way out a
  // terminal user reaches for, and unwinds like SIGINT.
  if (!input.is_function_key && code == ctrl_c) throw terminal_signal{SIGINT};
  if (auto key = decode_key(code, input.is_function_key)) keys.press(*key);
}

void terminal_host::state::close_terminal() {
  if (curses_screen == nullptr) return;
  if (own_motion_tracking) write_to_terminal("\033[?1003l");
  // The prompt goes on the line below the frame, or on a new last line
  // when the frame reaches down to the terminal's bottom.
  const int below = too_small ? LINES : origin_row + screen_rows;
  const bool needs_new_line = below >= LINES;
  wmove(stdscr, needs_new_line ? LINES - 1 : below, 0);
  curs_set(1);
  wnoutrefresh(stdscr);
  doupdate();
  if (!alternate_enter.empty() && !alternate_leave.empty()) {
    write_to_terminal(capability("sgr0") + alternate_enter);
  }
  endwin();
  if (needs_new_line) write_to_terminal("\n");
  delscreen(curses_screen);
  curses_screen = nullptr;
  resizes.reset();
}

terminal_host::terminal_host(const clock& time) : s_(std::make_unique<state>(time)) {
  std::setlocale(LC_ALL, "");
  try {
    s_->open_terminal();
  } catch (...) {
    s_->close_terminal();
    throw;
  }
}

terminal_host::~terminal_host() { s_->close_terminal(); }

void terminal_host::read_input(keyboard& keys, mouse_state& mouse) {
  throw_if_terminal_signal();
  state& s = *s_;
  if (s.resizes && s.resizes->take()) s.resized = true;
  mouse.present = s.mouse_available;
  const double now = s.time.now();
  if (!s.input_may_wait && now < s.last_input_read + longest_unread_input) {
    // As a read that found nothing: a pause in the input.
    s.reports.input_paused(s.read_items);
    s.take_read_items(keys, mouse);
    return;
  }
  s.last_input_read = now;
  // Every input goes through the report reader, which holds an Escape
  // until it knows whether a report follows; a pause in the input lets go.
  for (int n = 0; n < max_inputs_per_read; ++n) {
    wint_t input = 0;
    int result = wget_wch(stdscr, &input);
    if (result == ERR && s.reports.inside_report()) result = s.read_rest_of_report(input);
    if (result == ERR) {
      // Curses holds nothing more: the next wait says when there is.
      s.input_may_wait = false;
      s.reports.input_paused(s.read_items);
      s.take_read_items(keys, mouse);
      break;
    }
    s.reports.take({int(input), result == KEY_CODE_YES}, s.read_items);
    s.take_read_items(keys, mouse);
  }
}

void terminal_host::present(const text_screen& screen, const mouse_state& mouse) {
  state& s = *s_;
  screen.note_shown();
  s.last_screen = &screen;
  s.last_mouse = &mouse;
  if (s.resized) {
    s.resized = false;
    s.take_new_size();
    s.update_geometry();
    s.update_reset_bytes();
    werase(stdscr);
    clearok(curscr, TRUE);
    s.frame.invalidate();
    s.notice_shown = false;
    s.cursor_row = -1;
  }
  if (s.too_small) {
    if (!s.notice_shown) {
      s.draw_notice();
      s.set_cursor_visibility(0);
      wnoutrefresh(stdscr);
      doupdate();
      throw_if_terminal_gone();
    }
    return;
  }
  const std::vector<int> changed = s.frame.changes(screen, mouse);
  for (int index : changed) s.draw_cell(index);
  const int cursor_row = screen.cursor_shown() ? screen.cursor_row() : 0;
  const int cursor_column = screen.cursor_shown() ? screen.cursor_column() : 0;
  if (changed.empty() && cursor_row == s.cursor_row && cursor_column == s.cursor_column) return;
  s.cursor_row = cursor_row;
  s.cursor_column = cursor_column;
  s.place_cursor(screen);
  wnoutrefresh(stdscr);
  doupdate();
  throw_if_terminal_gone();
}

std::vector<int> terminal_host::wait(double until, const std::vector<int>& fds, wait_reason) {
  throw_if_terminal_signal();
  std::vector<pollfd> polled;
  polled.push_back({STDIN_FILENO, POLLIN, 0});
  if (terminal_signal_fd() >= 0) polled.push_back({terminal_signal_fd(), POLLIN, 0});
  const size_t resize_index = polled.size();
  if (s_->resizes && s_->resizes->fd() >= 0) polled.push_back({s_->resizes->fd(), POLLIN, 0});
  const size_t first_link = polled.size();
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});

  timespec timeout{};
  timespec* limit = nullptr;
  if (until != never) {
    const double left = std::max(0.0, until - s_->time.now());
    timeout.tv_sec = time_t(left);
    timeout.tv_nsec = long((left - double(timeout.tv_sec)) * 1e9);
    limit = &timeout;
  }
  const int ready = ::ppoll(polled.data(), nfds_t(polled.size()), limit, nullptr);
  throw_if_terminal_signal();
  // The terminal went away without a hang-up signal (the program does not
  // lead its session, and the leader stayed): end as if one came. A
  // hung-up terminal also reads as readable, with nothing to read.
  if (ready > 0 && hung_up(polled[0].revents)) throw terminal_signal{SIGHUP};
  std::vector<int> readable;
  if (ready <= 0) return readable;
  if (polled[0].revents & POLLIN) s_->input_may_wait = true;
  if (resize_index < first_link && (polled[resize_index].revents & POLLIN)) s_->resizes->drain();
  for (size_t i = first_link; i < polled.size(); ++i) {
    if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) readable.push_back(polled[i].fd);
  }
  return readable;
}

void terminal_host::sleep_until(double until) {
  throw_if_terminal_signal();
  sleep_until_moment(s_->time, until, throw_if_terminal_signal);
  throw_if_terminal_signal();
}

void terminal_host::animation_delay(double seconds) {
  throw_if_terminal_signal();
  if (s_->last_screen != nullptr) present(*s_->last_screen, *s_->last_mouse);
  sleep_for(seconds);
}

int terminal_host::video_mode() const { return video_mode_of(s_->depth); }

}  // namespace k1
