#include "screens/send_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/bounded_selection.h"
#include "screens/bank_check.h"
#include "screens/bank_viewer.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int name_table_size = 257;
constexpr std::size_t list_entry_width = 12;
constexpr std::size_t find_entry_length = 21;
constexpr std::size_t find_entry_name_start = 9;  // character 10, counted from 1
constexpr int16_t search_directories_too = 16;
constexpr int message_width = 28;

// The file list window and the grid of names in it.
constexpr int16_t list_left = 11, list_top = 7, list_right = 71, list_bottom = 18;
constexpr int16_t list_style = 2, list_attribute = 49;
constexpr menu_layout list_layout{.column = 1,
                                  .row = 0,
                                  .item_width = 14,
                                  .rows_per_column = 8,
                                  .visible_columns = 4,
                                  .frame_attribute = 49,
                                  .scroll_attribute = 0,
                                  .flags = 3};
constexpr int16_t red_on_black = 4;

// Byte order, unsigned and case-sensitive; a prefix sorts first.
bool sorts_after(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

// The name in a search entry: from character 10 up to its first NUL or
// the entry's end, whole even when longer than 8.3, blank-padded to 12.
std::string name_in_entry(const std::string& entry) {
  std::string name = entry.size() > find_entry_name_start ? entry.substr(find_entry_name_start) : std::string();
  if (const auto nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  if (name.size() < list_entry_width) name.resize(list_entry_width, ' ');
  return name;
}

std::string without_trailing_blanks(std::string text) {
  const auto last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// The message box for 2 seconds (a key ends it early), then gone.
void show_message_for_a_while(program& p) {
  show_message_box(p);
  p.m.pause(2);
  p.kit.close_window(message_window);
  p.st.message_text.clear();
}

void report_names_left_out(program& p, int left_out) {
  std::string first_line = "  Too Many Files Found...";
  first_line.resize(message_width, ' ');
  p.st.message_text = first_line + "  " + std::to_string(left_out) + " Files Not Listed";
  p.st.message_box_bottom_row = 18;
  show_message_for_a_while(p);
}

// The order of the list: the text as shown, then the bytes on disk, so
// that of two names shown alike the same one is kept every time.
struct list_order {
  bool operator()(const name_entry& a, const name_entry& b) const {
    if (sorts_after(b.text, a.text)) return true;
    if (sorts_after(a.text, b.text)) return false;
    return a.disk_name < b.disk_name;
  }
};

// Fills the name table with the sorted names of the bank files. When more
// match than the table holds, the first ones in sorted order are kept:
// they are picked while the directory is read, so no more names are held
// than the table takes.
void gather_names(program& p) {
  program_state& st = p.st;
  st.list_filespec = "*.k1";
  bounded_selection<name_entry, list_order> kept(name_table_size);
  int16_t status = 0;
  for (;;) {
    std::string entry(find_entry_length, ' ');
    std::string disk_name;
    p.kit.find_file_name(st.list_filespec, search_directories_too, status, entry, disk_name);
    if (status != 1) break;  // no more matches, or the search failed
    kept.offer({name_in_entry(entry), std::move(disk_name)});
  }
  if (st.name_table.size() < name_table_size) st.name_table.resize(name_table_size);
  st.files_left_out = int(kept.left_out());
  const std::vector<name_entry> names = kept.take_sorted();
  std::copy(names.begin(), names.end(), st.name_table.begin());
  st.last_index = int16_t(int(names.size()) - 1);
  sort_names(st, st.last_index);
  if (st.files_left_out > 0) report_names_left_out(p, st.files_left_out);
}

void draw_send_header(program& p) { draw_header_box(p, "Send", "Patch Banks"); }

void show_empty_list(program& p) {
  p.kit.print_centered(file_list_window, 3, red_on_black, "No K1 System Exclusive Files Found...");
  p.kit.print_centered(file_list_window, 4, red_on_black, "Sysex files must have 'K1' as extension.");
}

// Waits on the list until a name is chosen or the flow is left.
// Returns false when the flow was left.
bool wait_for_choice(program& p) {
  program_state& st = p.st;
  menu_state state{.current = st.list_current_item, .status = st.list_status, .key = 0};
  std::vector<std::string> items;
  for (int16_t i = 0; i < st.list_item_count; ++i) items.push_back(st.name_table[std::size_t(i)].text);
  for (;;) {
    p.kit.run_menu(file_list_window, list_layout, state, st.list_item_count, items);
    st.list_current_item = state.current;
    st.list_status = state.status;
    if (!is_set(st.send_active_flag)) return false;
    if (state.status == 1) return true;
    if (state.status < 0) return false;  // the list window is gone: nothing to choose from
    p.m.poll();
  }
}

void selection_loop(program& p) {
  program_state& st = p.st;
  for (;;) {
    p.kit.set_mouse_x_range(104, 544);
    p.kit.set_mouse_y_range(68, 120);
    if (!wait_for_choice(p)) {
      p.kit.close_window(file_list_window);
      return;
    }
    const name_entry& chosen = st.name_table[std::size_t(st.list_current_item - 1)];
    st.current_file_name = without_trailing_blanks(chosen.text);
    // The file opens by its name on disk: its text may show only "?".
    const file_name file =
        chosen.disk_name.empty() ? file_name(st.current_file_name) : file_name::from_disk(chosen.disk_name);
    flush_keyboard(p);
    check_bank_file(p, file);
    if (st.message_text.empty()) return;

    st.message_box_bottom_row = 18;
    show_message_for_a_while(p);
    if (!is_set(st.send_active_flag)) {
      p.kit.close_window(file_list_window);
      return;
    }
    p.kit.show_mouse();
    st.list_status = 1;  // draw the list again, the light bar where it was
  }
}

void show_list(program& p) {
  program_state& st = p.st;
  shade_bank_box_area(p);  // the small bank box an All Data view leaves
  p.m.screen.set_colour(14, 0);
  st.list_item_count = int16_t(st.last_index + 1);
  p.kit.show_mouse();
  p.kit.open_window(list_left, list_top, list_right, list_bottom, list_style, list_attribute, "", st.list_save_area,
                    file_list_window);
  set_resting_colour(p);
  st.list_current_item = 1;
  st.list_status = 1;
  if (st.list_item_count == 0) {
    show_empty_list(p);
    return;
  }
  selection_loop(p);
}

// A message on entry that has not reached the screen: the error handler's
// report of a listed file that vanished, which it leaves for this flow to
// show. A message the main menu has shown already stands in window 2.
bool is_unseen_report(const program& p, const std::string& message) {
  if (message.empty()) return false;
  return !p.kit.is_open(message_window) || message == p.st.current_file_name + " Not Found!";
}

}  // namespace

void sort_names(program_state& st, int16_t last_index) {
  auto& names = st.name_table;
  int bound = last_index - 1;
  for (;;) {
    int last_swap = 0;
    for (int i = 0; i <= bound; ++i) {
      if (sorts_after(names[std::size_t(i)].text, names[std::size_t(i + 1)].text)) {
        std::swap(names[std::size_t(i)], names[std::size_t(i + 1)]);
        last_swap = i;
      }
    }
    bound = last_swap;
    if (last_swap == 0) return;
  }
}

void quit_flow(program& p) {
  p.kit.close_window(file_list_window);
  p.st.send_active_flag = false_flag;
}

void send_menu(program& p) {
  program_state& st = p.st;
  disable_trap_keys(p);
  flush_keyboard(p);

  // The list is gathered afresh after a report of a vanished file: it no
  // longer matches the directory.
  const bool show_left_over = is_unseen_report(p, st.message_text);
  std::string left_over = std::move(st.message_text);
  st.send_active_flag = true_flag;
  st.message_text.clear();

  p.kit.close_window(bottom_window);
  p.kit.close_window(message_window);
  p.kit.close_window(file_list_window);

  bind_quit_keys(p, [&p] { quit_flow(p); });
  draw_send_header(p);

  if (show_left_over) {
    st.message_text = std::move(left_over);
    show_message_for_a_while(p);
    st.list_stale_flag = true_flag;
  }

  if (is_set(st.list_stale_flag)) {
    st.list_stale_flag = false_flag;
    gather_names(p);
  }
  show_list(p);
}

}  // namespace k1
