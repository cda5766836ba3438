#include <algorithm>
#include <string>
#include <vector>

#include "listing/error_handler.h"
#include "platform/files/bounded_selection.h"
#include "platform/screen/cp437.h"
#include "program/flow_entries.h"
#include "screens/send_menu.h"
#include "shell/screen.h"

namespace k1 {
namespace {

const std::string listing_file = "K1FILES.$$$";
constexpr int listing_file_number = 1;
constexpr int header_lines = 4;
constexpr size_t path_column = 16;  // where the directory starts on line 3

constexpr int frame_row = 7;
constexpr int frame_column = 11;
constexpr int page_rows = 10;
constexpr int first_page_text_column = 22;  // after the frame and ten blanks
constexpr size_t first_page_width = 49;
// As wide as the first page, so a scrolled row leaves none of the longer
// line that was there before.
constexpr size_t scroll_width = 49;
constexpr size_t header_field_width = 12;
constexpr int first_scrolled_top = 11;
constexpr int16_t scroll_threshold = 11;

// Entries of the name table; no page reads or writes past them.
int table_size(const program_state& st) { return int(st.name_table.size()); }

// The listing file's own line, and "." and ".." with any other name that
// begins with a full stop, are not shown.
const std::vector<std::string> dropped_prefixes = {"K1FILES", "."};

bool dropped_line(const std::string& line) {
  return std::any_of(dropped_prefixes.begin(), dropped_prefixes.end(),
                     [&](const std::string& prefix) { return line.starts_with(prefix); });
}

// The last characters of a long text, so the box keeps its right side;
// a short one padded to the field.
std::string header_field(const std::string& text) {
  std::string shown = text.size() > header_field_width ? text.substr(text.size() - header_field_width) : text;
  shown.resize(header_field_width, ' ');
  return shown;
}

std::string fitted(const std::string& text, size_t width) {
  std::string shown = text.substr(0, std::min(text.size(), width));
  shown.resize(width, ' ');
  return shown;
}

void ask_for_filespec(program& p) {
  p.kit.open_window(1, 21, 80, 25, 137, 49, "", p.st.menu_save_area, bottom_window);
  p.st.message_text.clear();
  p.st.list_filespec.clear();
  p.st.list_stale_flag = true_flag;
  flush_keyboard(p);
  p.kit.print_in_window(bottom_window, "\r  Enter Filespec : ");
  p.m.screen.place_cursor(23, 21);
  p.st.list_filespec = line_entry(p.m);
  p.kit.clear_window(bottom_window);
  p.kit.print_in_window(bottom_window, "\r  Reading Directory...");
}

std::string read_header_line(program& p) {
  if (p.m.files().at_end(listing_file_number))
    throw dos_error(dos_errors::input_past_end, listing_file + " ends before its fourth line");
  return p.m.files().read_line(listing_file_number);
}

// What the listing keeps of the lines it reads: the lowest ones, as many
// as the name table holds, and how many there were.
using kept_lines = bounded_selection<std::string>;

// The entry lines, without the listing file's own line and the "." and
// ".." entries, into `kept`. A dropped line at the very end ends the list.
void read_entry_lines(program& p, kept_lines& kept) {
  file_system& files = p.m.files();
  for (int n = 1; n <= header_lines; ++n) {
    std::string line = read_header_line(p);
    if (n == 3) p.st.directory_path_text = line.size() >= path_column ? line.substr(path_column - 1) : "";
  }
  while (!files.at_end(listing_file_number)) {
    std::string line = files.read_line(listing_file_number);
    if (!dropped_line(line)) kept.offer(std::move(line));
  }
}

// Reads the open listing file back and removes it, on every path: a
// listing cut short leaves no temporary file behind.
void take_listing(program& p, kept_lines& kept) {
  file_system& files = p.m.files();
  try {
    read_entry_lines(p, kept);
  } catch (...) {
    files.close(listing_file_number);
    try {
      files.remove(listing_file);
    } catch (const dos_error&) {
      // The first failure is the one to report.
    }
    throw;
  }
  files.close(listing_file_number);
  files.remove(listing_file);
}

// Puts the kept lines into the name table, sorted. A listing longer than
// the table keeps its lowest lines, and its last entry says how many were
// left out: those the file held beyond the table, and those the platform
// did not write.
void store_sorted(program_state& st, kept_lines& kept, size_t not_written) {
  const int capacity = table_size(st);
  const size_t total = kept.offered() + not_written;
  std::vector<std::string> lines = kept.take_sorted();
  std::fill(st.name_table.begin(), st.name_table.end() - 1, name_entry());
  auto put = [&st](std::vector<std::string>::iterator from, std::vector<std::string>::iterator to) {
    for (size_t i = 0; from != to; ++from, ++i) st.name_table[i] = name_entry{std::move(*from), {}};
  };
  if (total <= size_t(capacity)) {
    st.kept_line_count = int16_t(lines.size());
    put(lines.begin(), lines.end());
    st.last_index = int16_t(st.kept_line_count - 1);
    if (st.last_index > 0) sort_names(st, st.last_index);
    return;
  }
  const int kept_count = capacity - 1;
  put(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(kept_count, std::ptrdiff_t(lines.size())));
  st.name_table[kept_count] = {"  ... " + std::to_string(total - size_t(kept_count)) + " more lines not shown", {}};
  st.kept_line_count = int16_t(capacity);
  st.last_index = int16_t(capacity - 1);
}

void draw_header(program& p) {
  p.m.screen.set_colour(14, 0);
  write_at(p, 2, 55, cp("╔════════════════════╗"));
  write_at(p, 3, 55, cp("║  Dir : ") + header_field(p.st.directory_path_text) + cp("║"));
  write_at(p, 4, 55, cp("║  Spec: ") + header_field(p.st.list_filespec) + cp("║"));
  write_at(p, 5, 55, cp("╚════════════════════╝"));
}

void draw_panel_strips(program& p) {
  p.m.screen.set_colour(0, 1);
  const std::string strip = cp("░░░░░░░░░░░░░░░░░░░");
  write_at(p, 5, 33, strip);
  write_at(p, 6, 33, strip);
}

void draw_first_page(program& p) {
  std::vector<name_entry>& table = p.st.name_table;
  const std::string rule(59, char(unicode_to_cp437(U'═')));
  p.m.screen.set_colour(14, 0);
  write_at(p, frame_row, frame_column, cp("╔") + rule + cp("╗"));
  for (int i = 1; i <= page_rows; ++i) {
    std::string& line = table[i].text;
    if (line.size() < 57) line.append(57, ' ');
    write_at(p, frame_row + i, frame_column, cp("║") + std::string(10, ' ') + fitted(line, first_page_width) + cp("║"));
  }
  write_at(p, frame_row + page_rows + 1, frame_column, cp("╚") + rule + cp("╝"));
}

// Shows the ten entries from the page top on the listing area's rows and
// moves the page top on by a page, back to the first page after the last.
void redraw_listing(program& p) {
  program_state& st = p.st;
  if (!is_set(st.scroll_flag)) {
    set_resting_colour(p);
    return;
  }
  p.m.screen.set_colour(14, 0);
  for (int i = 0; i < page_rows; ++i) {
    const int index = st.page_top + i;
    std::string shown;
    // A page near the end runs past the table: those rows are blank.
    if (index >= 0 && index < table_size(st)) {
      std::string& line = st.name_table[index].text;
      if (line.size() < 2) line = std::string(40, ' ');
      shown = line;
    }
    write_at(p, frame_row + 1 + i, first_page_text_column, fitted(shown, scroll_width));
  }
  st.page_top = int16_t(st.page_top + page_rows);
  if (st.page_top > st.kept_line_count + 1) st.page_top = 1;
  set_resting_colour(p);
}

int16_t at_least_one(int value) { return int16_t(std::max(value, 1)); }

void bind_scroll_key(program& p, int trap, int16_t (*new_top)(const program_state&)) {
  p.m.keys.bind_trap(trap, [&p, new_top] {
    p.st.page_top = new_top(p.st);
    redraw_listing(p);
  });
  p.m.keys.trap_on(trap);
}

void bind_scroll_keys(program& p) {
  bind_scroll_key(p, trap_home, [](const program_state&) { return int16_t(1); });
  bind_scroll_key(p, trap_end, [](const program_state& st) { return at_least_one(st.kept_line_count - 9); });
  bind_scroll_key(p, trap_page_up, [](const program_state& st) { return at_least_one(st.page_top - 20); });
  bind_scroll_key(p, trap_page_down, [](const program_state& st) { return st.page_top; });
  bind_scroll_key(p, trap_down, [](const program_state& st) { return at_least_one(st.page_top - 9); });
  bind_scroll_key(p, trap_up, [](const program_state& st) { return at_least_one(st.page_top - 11); });
  bind_quit_keys(p, [&p] { quit_flow(p); });
}

}  // namespace

void directory_listing(program& p) {
  disable_trap_keys(p);
  p.kit.close_window(bottom_window);
  p.kit.close_window(message_window);
  p.kit.close_window(file_list_window);
  ask_for_filespec(p);

  // The platform writes no more lines than the table keeps, and leaves
  // alone the files of those it does not write; it drops what this reader
  // drops from what it counts.
  const size_t not_written = p.m.files().write_directory_listing(
      p.st.list_filespec, listing_file, listing_limit{size_t(table_size(p.st)), dropped_prefixes});
  try {
    p.m.files().open_text(listing_file_number, listing_file);
  } catch (const dos_error& e) {
    if (e.number() != dos_errors::file_not_found) throw;
    // Without its listing file the listing has nothing to show: say so
    // and let the main menu follow.
    report_error(p, listing_file + " Not Found!");
    return;
  }
  kept_lines kept(size_t(table_size(p.st)));
  take_listing(p, kept);
  store_sorted(p.st, kept, not_written);

  if (p.st.list_filespec.empty()) p.st.list_filespec = "*.*";
  draw_header(p);
  draw_panel_strips(p);
  draw_first_page(p);
  p.st.page_top = first_scrolled_top;
  p.st.scroll_flag = p.st.kept_line_count >= scroll_threshold ? true_flag : false_flag;
  bind_scroll_keys(p);
  set_resting_colour(p);
  p.kit.close_window(bottom_window);
}

}  // namespace k1
