/*
 * Runs the Receive menu: it clears away the other windows, offers nine items in the bottom window
 * and waits for one. A bank item copies its kind into the program state and passes control to
 * file_name_entry, which works from that state; Quit closes the window.
 */
#include "screens/receive_menu.h"

#include <array>

#include "exchange/bank_file.h"
#include "screens/send_menu.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int16_t item_count = 9;
constexpr int16_t quit_item = 9;

// The order must match receive_kinds, because an item is looked up by its position: item 4 takes
// receive_kinds[3].
constexpr std::array<const char*, item_count> item_texts = {
    "  All Data Internal",   "  Single 'I' Internal", "  Single 'i' Internal",
    "  All Data External",   "  Single 'E' External", "  Single 'e' External",
    "     Multi Internal",   "     Multi External",   "     Quit Receive",
};

// Three rows of items in a bottom window two rows taller than the main
// menu bar.
constexpr menu_layout receive_layout{
    .column = 2,
    .row = 0,
    .item_width = 24,
    .rows_per_column = 3,
    .visible_columns = 3,
    .frame_attribute = 49,
    .scroll_attribute = 0,
    .flags = 3,
};

void open_receive_window(program& p) {
  p.kit.open_window(1, 19, 80, 25, 137, 49, "", p.st.menu_save_area, bottom_window);
}

// Polls the menu until an item is chosen; 0 when the menu cannot run.
int16_t choose_item(program& p) {
  // Status 1 going in has the menu drawn; coming out it means an item was chosen, and a negative
  // value ends the wait.
  menu_state state{.current = 1, .status = 1, .key = 0};
  for (;;) {
    p.kit.run_menu(bottom_window, receive_layout, state, item_count, p.st.menu_item_table);
    if (state.status == 1) return state.current;
    if (state.status < 0) return 0;
    p.m.poll();
  }
}

// Has to run before file_name_entry, whose prompt already shows the transfer label.
void set_bank_kind(program_state& st, const bank_kind& kind) {
  st.memory_byte = kind.memory_byte;
  st.bank_start_number = kind.bank_start_number;
  st.kind_word = kind.kind_word();
  st.all_data_flag = kind.all_data ? true_flag : false_flag;
  st.transfer_label = kind.label;
}

}  // namespace

void receive_menu(program& p) {
  disable_trap_keys(p);
  draw_header_box(p, "Receive", "Patch Banks");
  p.kit.close_window(bottom_window);
  p.kit.close_window(message_window);
  p.kit.close_window(file_list_window);
  p.st.message_text.clear();
  p.kit.set_mouse_x_range(32, 607);
  p.kit.set_mouse_y_range(160, 180);
  for (int i = 0; i < item_count; ++i) p.st.menu_item_table[i] = item_texts[i];
  open_receive_window(p);
  p.kit.show_mouse();
  const int16_t item = choose_item(p);
  p.kit.hide_mouse();

  // A result of 0 matches neither branch, so a menu that could not run changes no bank kind. The
  // bottom window stays open here because the file name prompt is printed in it.
  if (item >= 1 && item <= int16_t(receive_kinds.size())) {
    set_bank_kind(p.st, receive_kinds[item - 1]);
    file_name_entry(p);
  } else if (item == quit_item) {
    p.kit.close_window(bottom_window);
    quit_flow(p);
  }
}

}  // namespace k1
