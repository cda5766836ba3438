#include "screens/bank_viewer.h"

#include "exchange/bank_file.h"
#include "platform/screen/cp437.h"
#include "screens/bank_check.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int info_box_column = 55;
constexpr std::size_t info_box_name_width = 12;
constexpr int viewer_column = 11;
constexpr int bank_box_column = 33;
constexpr int first_name_row = 8;
constexpr int names_per_column = 8;
// A row is 2 blanks, four names of 10, three gaps of 5 and 2 blanks: 59 columns, the width of the
// frame's inside.
const std::string column_gap(5, ' ');

// Joins the UTF-8 pieces first and converts them to CP437 once; a count of zero gives an empty
// string.
std::string repeated(const char* utf8, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += utf8;
  return cp(s);
}

// A patch name as the viewer shows it: exactly its 10 bytes, control
// bytes as their glyphs (the screen shows every byte as one).
std::string shown_name(const program_state& st, int number) {
  // A number outside the table gives a blank name, so a short table leaves empty places instead of
  // failing.
  std::string name =
      number >= 0 && std::size_t(number) < st.patch_name_table.size() ? st.patch_name_table[std::size_t(number)] : "";
  // Cuts as well as pads, which keeps the right border in its column.
  name.resize(patch_name_length, ' ');
  return name;
}

std::string bank_title_line(const std::string& letter) { return cp("║  Single ") + letter + cp(" Bank  ║"); }

// Rows 8 to 15: four columns of eight names, from name `first` on.
void draw_name_rows(program& p, int first) {
  for (int j = 0; j < names_per_column; ++j) {
    std::string line = cp("║") + "  ";
    for (int column = 0; column < 4; ++column) {
      if (column > 0) line += column_gap;
      // Names run down each column. With first 33, row 2 of the last column shows 33 + 2 + 3 * 8 =
      // name 59.
      line += shown_name(p.st, first + j + column * names_per_column);
    }
    line += "  " + cp("║");
    write_at(p, first_name_row + j, viewer_column, line);
  }
}

std::string last_characters(const std::string& text, std::size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

}  // namespace

// Leaves its own colour set, so the caller has to choose a colour before drawing on.
void shade_bank_box_area(program& p) {
  p.m.screen.set_colour(0, 1);
  const std::string strip = repeated("░", 19);
  write_at(p, 5, bank_box_column, strip);
  write_at(p, 6, bank_box_column, strip);
}

void draw_file_info_box(program& p, const std::string& file_name, info_box_kind kind, const std::string& kind_text) {
  const std::string name = last_characters(file_name, info_box_name_width);
  std::string kind_line;
  switch (kind) {
    case info_box_kind::multi: kind_line = cp("║  Multi - ") + kind_text + cp("  ║"); break;
    case info_box_kind::single: kind_line = cp("║  Single '") + kind_text + cp("' Bank   ║"); break;
    case info_box_kind::all_data: kind_line = cp("║  AllData ") + kind_text + cp("  ║"); break;
  }
  p.m.screen.set_colour(14, 0);
  write_at(p, 2, info_box_column, cp("╔════════════════════╗"));
  write_at(p, 3, info_box_column,
           cp("║  File: ") + name + std::string(info_box_name_width - name.size(), ' ') + cp("║"));
  write_at(p, 4, info_box_column, kind_line);
  write_at(p, 5, info_box_column, cp("╚════════════════════╝"));
  set_resting_colour(p);
}

void draw_bank_viewer(program& p) {
  program_state& st = p.st;
  const bool all_data = is_set(st.all_data_flag);
  if (all_data) {
    p.m.screen.set_colour(14, 0);
    // Names 1 to 32 are page 3 and are drawn below, so the first View must go on to page 2.
    st.viewer_page = 2;
    write_at(p, 5, bank_box_column, cp("╔") + repeated("═", 17) + cp("╗"));
    write_at(p, 6, bank_box_column, bank_title_line(st.viewer_bank_letter));
  } else {
    shade_bank_box_area(p);
  }

  p.m.screen.set_colour(14, 0);
  write_at(p, 7, viewer_column, cp("╔") + repeated("═", 59) + cp("╗"));
  // Drawn over the top edge just written, so it has to come second; it closes the bank box, which
  // has no bottom line of its own.
  if (all_data) write_at(p, 7, bank_box_column, cp("╩") + repeated("═", 17) + cp("╩"));
  draw_name_rows(p, 1);
  write_at(p, 16, viewer_column, cp("╠") + repeated("═", 59) + cp("╣"));
  const std::string gap(9, ' ');
  write_at(p, 17, viewer_column,
           cp("║") + "    BANK A" + gap + "BANK B" + gap + "BANK C" + gap + "BANK D    " + cp("║"));
  write_at(p, 18, viewer_column, cp("╚") + repeated("═", 59) + cp("╝"));
  set_resting_colour(p);
}

void view_next_page(program& p) {
  program_state& st = p.st;
  p.m.screen.set_colour(14, 0);
  // The title is written from this cursor position, so it must be set before the switch and the
  // name rows come after.
  p.m.screen.place_cursor(6, bank_box_column);
  if (st.viewer_page < 1 || st.viewer_page > 3) st.viewer_page = 3;

  int first = 1;
  std::string& letter = st.viewer_bank_letter;
  switch (st.viewer_page) {
    case 3:
      first = 1;
      // The letter's case follows the page: capital for names 1 to 32, small for 33 to 64. The
      // multi page leaves it alone, and page 3 restores the capital.
      if (letter == "i") letter = "I";
      if (letter == "e") letter = "E";
      p.m.screen.write(bank_title_line(letter));
      break;
    case 2:
      first = 33;
      if (letter == "I") letter = "i";
      if (letter == "E") letter = "e";
      p.m.screen.write(bank_title_line(letter));
      break;
    default:
      first = 65;
      p.m.screen.write(cp("║    Multi Bank   ║"));
      break;
  }
  draw_name_rows(p, first);

  // Pages count down and wrap: after 2 comes 1, then 0 becomes 3, so the names start at 33, 65, 1
  // and 33 again.
  st.viewer_page = int16_t(st.viewer_page - 1);
  if (st.viewer_page == 0) st.viewer_page = 3;
  set_resting_colour(p);
}

}  // namespace k1
