/*
 * Paints the title, about and help pictures straight onto the text screen, back to front: later
 * writes cover earlier ones, so the order of the calls is the layering. The about box goes over
 * the panel that draw_title_screen leaves. Each picture ends in the resting colour, because the
 * writes use whatever colour was set last.
 */
#include "shell/title_screens.h"

#include <array>

#include "platform/screen/cp437.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int about_box_inner_width = 30;
constexpr int help_box_inner_width = 59;

// "║" + text padded with blanks to `width` + "║".
std::string framed_line(const std::string& text, int width) {
  // resize cuts as well as pads, so a text that is too long loses its tail and the right edge
  // stays in line. It counts bytes, so the text must already have one byte per column.
  std::string inner = text;
  inner.resize(size_t(width), ' ');
  return cp("║") + inner + cp("║");
}

// Converts the character once and repeats the result; a count of 0 or less gives an empty string.
std::string repeated(const char* utf8, int count) {
  const std::string one = cp(utf8);
  std::string out;
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

void set_yellow_on_black(program& p) { p.m.screen.set_colour(14, 0); }
void set_black_on_blue(program& p) { p.m.screen.set_colour(0, 1); }

void write_line_at(program& p, int row, int column, const std::string& text) {
  p.m.screen.place_cursor(row, column);
  p.m.screen.write_line(text);
}

// show_help puts these on rows 8 to 17 and the bottom edge on row 18, so another row means moving
// that edge. After the 3-blank indent a row has 56 columns before framed_line cuts it.
const std::array<std::string, 10> help_rows = {
    "The K1 Tonquill is designed to send and",
    "receive patch bank data for the Kawai K1/K1m/K1r",
    "synthesizer. It supports both Internal and External",
    "patch banks. Besides the usual Single and Multi banks,",
    "it also supports All-Data banks that combine the two",
    "Single and one Multi banks into a single file.",
    "",
    "",
    "the author.",
    "                  K1 Tonquill, free software for Linux",
};

}  // namespace

void draw_title_screen(program& p) {
  text_screen& s = p.m.screen;
  set_resting_colour(p);
  s.clear();
  const std::string fill = repeated("▄", 80);
  for (int row = 1; row <= 23; ++row) s.write_line(fill);
  // The last two rows without a line end, so the screen does not scroll.
  write_at(p, 24, 1, fill);
  write_at(p, 25, 1, fill);

  set_black_on_blue(p);
  const std::string panel = repeated("░", 67);
  // The panel covers columns 8 to 74. The title box, on rows 2 to 5 and columns 3 to 30, overlaps
  // its corner and so is painted after it.
  for (int row = 4; row <= 20; ++row) write_line_at(p, row, 8, panel);

  set_yellow_on_black(p);
  write_line_at(p, 2, 3, cp("╔══════════════════════════╗"));
  write_line_at(p, 3, 3, framed_line("  K1 Tonquill", 26));
  write_line_at(p, 4, 3, cp("║  Version 2.0, 06/01/89   ║"));
  write_line_at(p, 5, 3, cp("╚══════════════════════════╝"));
  set_resting_colour(p);
}

void draw_about_box(program& p) {
  set_yellow_on_black(p);
  // The shadow is black blanks: two to the right of rows 11 to 16, in columns 69 and 70, and a row
  // of 32 below from column 39. The box spans columns 37 to 68, so the shadow lies two columns
  // right and one row down.
  const std::string shadow = "  ";
  const std::string blank_line = framed_line("", about_box_inner_width);
  write_line_at(p, 10, 37, cp("╔") + repeated("═", about_box_inner_width) + cp("╗"));
  write_line_at(p, 11, 37, blank_line + shadow);
  write_line_at(p, 12, 37, framed_line("    K1 Tonquill librarian", about_box_inner_width) + shadow);
  write_line_at(p, 13, 37, framed_line("    for the Kawai K1, K1m,", about_box_inner_width) + shadow);
  write_line_at(p, 14, 37, framed_line("    K1r and a MIDI port", about_box_inner_width) + shadow);
  write_line_at(p, 15, 37, blank_line + shadow);
  write_line_at(p, 16, 37, cp("╚") + repeated("═", about_box_inner_width) + cp("╝") + shadow);
  write_line_at(p, 17, 39, std::string(32, ' '));
  set_resting_colour(p);
}

// Waits for no key: the picture stays up after the return. The trap keys stay off until something
// turns them on again, as bind_main_menu_traps does.
void show_help(program& p) {
  disable_trap_keys(p);
  p.kit.close_window(message_window);
  draw_header_box(p, "Main Menu", "Help Screen");

  set_black_on_blue(p);
  const std::string strip = repeated("░", 19);
  write_line_at(p, 5, 33, strip);
  write_line_at(p, 6, 33, strip);

  set_yellow_on_black(p);
  write_line_at(p, 7, 11, cp("╔") + repeated("═", help_box_inner_width) + cp("╗"));
  for (size_t i = 0; i < help_rows.size(); ++i) {
    write_line_at(p, 8 + int(i), 11, framed_line("   " + help_rows[i], help_box_inner_width));
  }
  write_line_at(p, 18, 11, cp("╚") + repeated("═", help_box_inner_width) + cp("╝"));
  set_resting_colour(p);
}

}  // namespace k1
