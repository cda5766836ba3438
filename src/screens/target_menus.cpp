#include "screens/target_menus.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "exchange/bank_kinds.h"
#include "platform/screen/cp437.h"
#include "screens/bank_check.h"
#include "screens/bank_transmission.h"
#include "screens/send_menu.h"
#include "shell/screen.h"

namespace k1 {
namespace {

enum class target_action { send, view, quit };

struct target_item {
  std::string_view text;
  target_action action;
  const bank_kind* target = nullptr;  // where send sends
};

struct target_menu {
  const char* title;  // UTF-8
  bank_family family;
  // View pages the viewer through an All Data file's three banks; the
  // menu stays while it is chosen.
  const char* view_text;
  const char* quit_text;
  // The light bar starts on the file's own bank, not on the first item.
  bool starts_on_the_file_bank;
  int16_t menu_column;
  int16_t item_width;
  int16_t mouse_x_low;
  int16_t mouse_x_high;
};

const target_menu single_menu{.title = "║  Send Data  ║",
                              .family = bank_family::single,
                              .view_text = nullptr,
                              .quit_text = "    Quit",
                              .starts_on_the_file_bank = true,
                              .menu_column = 3,
                              .item_width = 14,
                              .mouse_x_low = 40,
                              .mouse_x_high = 598};
const target_menu multi_menu{.title = "║  Send  Data  ║",
                             .family = bank_family::multi,
                             .view_text = nullptr,
                             .quit_text = "     Quit Send",
                             .starts_on_the_file_bank = false,
                             .menu_column = 4,
                             .item_width = 22,
                             .mouse_x_low = 48,
                             .mouse_x_high = 570};
const target_menu all_data_menu{.title = "║  Send  Data  ║",
                                .family = bank_family::all_data,
                                .view_text = "      View",
                                .quit_text = "    Quit Send",
                                .starts_on_the_file_bank = false,
                                .menu_column = 4,
                                .item_width = 17,
                                .mouse_x_low = 48,
                                .mouse_x_high = 590};

const target_menu& menu_for(const bank_kind& kind) {
  switch (kind.family) {
    case bank_family::single: return single_menu;
    case bank_family::multi: return multi_menu;
    case bank_family::all_data: return all_data_menu;
  }
  return single_menu;
}

// View, when the menu has it, then the kinds of the family, then Quit.
std::vector<target_item> items_of(const target_menu& menu) {
  std::vector<target_item> items;
  if (menu.view_text != nullptr) items.push_back({.text = menu.view_text, .action = target_action::view});
  for (const bank_kind* k : kinds_of(menu.family)) {
    items.push_back({.text = k->target_item, .action = target_action::send, .target = k});
  }
  items.push_back({.text = menu.quit_text, .action = target_action::quit});
  return items;
}

int16_t first_item(const target_menu& menu, const std::vector<target_item>& items, const bank_kind& file_kind) {
  if (!menu.starts_on_the_file_bank) return 1;
  const auto own =
      std::find_if(items.begin(), items.end(), [&](const target_item& i) { return i.target == &file_kind; });
  return own == items.end() ? 1 : int16_t(own - items.begin() + 1);
}

// The bottom window's rectangle and looks, those of the main menu bar.
constexpr int16_t bar_left = 1, bar_top = 21, bar_right = 80, bar_bottom = 25;
constexpr int16_t bar_style = 137, bar_attribute = 49;

void carry_out(program& p, const target_item& item) {
  switch (item.action) {
    case target_action::send: send_chosen_bank(p, *item.target); break;
    case target_action::view: view_next_page(p); break;
    case target_action::quit: quit_flow(p); break;
  }
}

// Polls the menu until an item is chosen. F10 and Escape only clear the
// send-active flag meanwhile; the menu waits for a choice all the same.
// False when the menu has no window to run in.
bool wait_for_target(program& p, const menu_layout& layout, menu_state& state, int16_t count) {
  // Covers only this menu's items, so texts left in the table by a longer menu are not offered. It
  // is made anew for each wait, after any resize of the table.
  const std::span<const std::string> items(p.st.menu_item_table.data(), std::size_t(count));
  state.status = 1;
  for (;;) {
    p.kit.run_menu(bottom_window, layout, state, count, items);
    if (state.status == 1) return true;
    if (state.status < 0) return false;
    p.m.poll();
  }
}

// The menu stays while View is chosen: only View leaves the send-active
// flag set.
void run_target_menu(program& p, const target_menu& menu, const bank_kind& file_kind) {
  program_state& st = p.st;
  p.kit.set_mouse_x_range(menu.mouse_x_low, menu.mouse_x_high);
  p.kit.set_mouse_y_range(178, 180);
  st.send_active_flag = true_flag;

  const std::vector<target_item> items = items_of(menu);
  const auto count = int16_t(items.size());
  if (st.menu_item_table.size() < 13) st.menu_item_table.resize(13);
  for (std::size_t i = 0; i < items.size(); ++i) st.menu_item_table[i] = items[i].text;
  p.kit.open_window(bar_left, bar_top, bar_right, bar_bottom, bar_style, bar_attribute, cp(menu.title),
                    st.menu_save_area, bottom_window);

  const menu_layout layout{.column = menu.menu_column,
                           .row = 0,
                           .item_width = menu.item_width,
                           .rows_per_column = 1,
                           .visible_columns = count,
                           .frame_attribute = 49,
                           .scroll_attribute = 0,
                           .flags = 3};
  menu_state state{.current = first_item(menu, items, file_kind), .status = 1, .key = 0};
  do {
    p.kit.show_mouse();
    if (!wait_for_target(p, layout, state, count)) {
      p.kit.hide_mouse();
      quit_flow(p);
      break;
    }
    p.kit.hide_mouse();
    const auto chosen = std::clamp<int16_t>(state.current, 1, count);
    carry_out(p, items[std::size_t(chosen - 1)]);
  } while (menu.view_text != nullptr && is_set(st.send_active_flag));
  p.kit.close_window(bottom_window);
}

}  // namespace

void target_menu(program& p, const bank_kind& file_kind) { run_target_menu(p, menu_for(file_kind), file_kind); }

}  // namespace k1
