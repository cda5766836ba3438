// Takes over the terminal it runs in the way the librarian does, shows a
// fixed screen of CP437 characters and colours, and logs each key and
// mouse press it gets. Enter ends it with status 0; 'c' raises SIGSEGV,
// 'a' aborts and 'x' throws an exception nobody catches, so the tests can
// check that the terminal comes back from every way out. 'r' writes every
// cell again with what it holds and puts a star at row 10, column 40, so
// the tests can see what a frame that changes one cell sends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/clock/clock.h"
#include "platform/input/keyboard.h"
#include "platform/screen/text_screen.h"
#include "platform/terminal/terminal_host.h"

namespace {

void draw(k1::text_screen& screen, int video_mode) {
  screen.set_attribute(k1::attribute_of(14, 1));
  screen.place_cursor(1, 1);
  screen.write("K1 terminal probe");
  screen.set_attribute(k1::resting_attribute);
  screen.place_cursor(1, 30);
  screen.write("mode " + std::to_string(video_mode));
  // Every code point, 64 to a row, on rows 3 to 6.
  for (int b = 0; b < 256; ++b) screen.put(3 + b / 64, 1 + b % 64, uint8_t(b), k1::resting_attribute);
  // Row 8: the sixteen foregrounds on black, then white on the eight
  // backgrounds, then a blinking cell and black on light grey.
  for (int fg = 0; fg < 16; ++fg) screen.put(8, 1 + fg, uint8_t('A' + fg), k1::attribute_of(fg, 0));
  for (int bg = 0; bg < 8; ++bg) screen.put(8, 21 + bg, '#', k1::attribute_of(15, bg));
  screen.put(8, 31, 'B', uint8_t(k1::attribute_of(14, 0) | 0x80));
  screen.put(8, 33, 'R', k1::attribute_of(0, 7));
  screen.put(25, 80, 'Z', k1::attribute_of(10, 0));
  screen.place_cursor(20, 5);
  screen.show_cursor(true);
}

void rewrite_with_a_star(k1::text_screen& screen) {
  for (int r = 1; r <= k1::screen_rows; ++r)
    for (int c = 1; c <= k1::screen_columns; ++c) screen.put(r, c, screen.at(r, c).ch, screen.at(r, c).attr);
  screen.put(10, 40, '*', k1::attribute_of(15, 2));
}

void log_line(k1::text_screen& screen, int row, const std::string& text) {
  screen.place_cursor(row, 1);
  screen.write(text + std::string(60 - text.size(), ' '));
  screen.place_cursor(20, 5);
}

int run() {
  k1::monotonic_clock clock;
  k1::terminal_host host(clock);
  k1::text_screen screen;
  k1::keyboard keys;
  k1::mouse_state mouse;
  draw(screen, host.video_mode());
  mouse.visible = true;
  int logged = 0;
  for (;;) {
    host.present(screen, mouse);
    host.wait(clock.now() + 0.5, {}, k1::wait_reason::user);
    host.read_input(keys, mouse);
    while (auto m = keys.take_mouse()) {
      if (m->action == k1::mouse_action::press) {
        log_line(screen, 21, "mouse press " + std::to_string(m->x) + " " + std::to_string(m->y));
      }
    }
    while (auto k = keys.take_key()) {
      if (k->ch == 13) return 0;
      if (k->ch == 'c') std::raise(SIGSEGV);
      if (k->ch == 'a') std::abort();
      if (k->ch == 'x') throw std::runtime_error("the probe was asked to fail");
      if (k->ch == 'r') {
        rewrite_with_a_star(screen);
        continue;
      }
      log_line(screen, 22 + logged % 3,
               "key " + std::to_string(k->ch) + " " + std::to_string(k->scan) + " " + std::to_string(k->shift));
      ++logged;
    }
  }
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const k1::terminal_signal& s) {
    return 128 + s.signal;
  }
}
