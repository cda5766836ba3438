#include "screens/receive_menu.h"

#include "exchange/bank_kinds.h"
#include "screens/send_menu.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int16_t quit_item = int16_t(bank_kinds.size() + 1);
constexpr int16_t item_count = quit_item;
constexpr const char* quit_text = "     Quit Receive";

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
  for (size_t i = 0; i < bank_kinds.size(); ++i) p.st.menu_item_table[i] = bank_kinds[i].receive_item;
  p.st.menu_item_table[quit_item - 1] = quit_text;
  open_receive_window(p);
  p.kit.show_mouse();
  const int16_t item = choose_item(p);
  p.kit.hide_mouse();

  if (item >= 1 && item < quit_item) {
    file_name_entry(p, bank_kinds[size_t(item - 1)]);
  } else if (item == quit_item) {
    p.kit.close_window(bottom_window);
    quit_flow(p);
  }
}

}  // namespace k1
