#include "shell/screen.h"

#include "platform/screen/cp437.h"

namespace k1 {

void show_message_box(program& p) {
  if (p.st.message_text.empty()) return;
  p.kit.open_window(4, 15, 33, p.st.message_box_bottom_row, 130, 78, "", p.st.message_save_area, message_window);
  p.kit.set_window_wrap(message_window, 0);
  p.kit.clear_window(message_window);
  p.kit.print_in_window(message_window, p.st.message_text);
}

void leave_message(program& p, const k1_message& message) {
  if (message.text.empty()) return;
  p.st.message_text = message.text;
  p.st.message_box_bottom_row = message.bottom_row;
}

void flush_keyboard(program& p) {
  p.m.pump();
  p.m.keys.flush();
  p.m.keys.flush_mouse();
}

void disable_trap_keys(program& p) {
  // Traps 11 to 14 are left as they are.
  for (int n = 1; n <= 10; ++n) p.m.keys.trap_off(n);
  for (int n = 15; n <= 22; ++n) p.m.keys.trap_off(n);
}

void bind_quit_keys(program& p, trap_handler handler) {
  for (int n : {trap_f10, trap_escape, trap_escape_caps}) {
    p.m.keys.bind_trap(n, handler);
    p.m.keys.trap_on(n);
  }
}

void draw_header_box(program& p, const std::string& line1, const std::string& line2) {
  auto padded = [](const std::string& word) {
    // "Library" takes 5 + 7 columns and gets 8 blanks to reach 20. A word of more than 15
    // characters is not cut and would push the right edge out.
    std::string s = "     " + word;
    if (s.size() < 20) s.resize(20, ' ');
    return cp("║") + s + cp("║");
  };
  p.m.screen.set_colour(14, 0);
  write_at(p, 2, 55, cp("╔════════════════════╗"));
  write_at(p, 3, 55, padded(line1));
  write_at(p, 4, 55, padded(line2));
  write_at(p, 5, 55, cp("╚════════════════════╝"));
  set_resting_colour(p);
}

void write_at(program& p, int row, int column, const std::string& text) {
  p.m.screen.place_cursor(row, column);
  p.m.screen.write(text);
}

void set_resting_colour(program& p) { p.m.screen.set_colour(7, 0); }

}  // namespace k1
