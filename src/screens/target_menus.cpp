/*
 * Lets the user pick where a checked bank goes, through three menus described by tables and run by
 * one shared loop. The public functions choose a table; run_target_menu opens the window, waits
 * for a choice and hands the item to carry_out. That stores the target in the program state and
 * sends, turns the viewer's page, or quits. The send-active flag links these steps: it is set
 * before the first wait, and the All Data menu repeats only while it remains set.
 */
#include "screens/target_menus.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/screen/cp437.h"
#include "screens/bank_check.h"
#include "screens/bank_transmission.h"
#include "screens/send_menu.h"
#include "shell/screen.h"

namespace k1 {
namespace {

enum class target_action { send, view, quit };

// Negative, so it cannot be confused with a real start number, which is 0, 32 or 64 in these
// menus.
constexpr int16_t keep_bank = -1;

struct target_item {
  const char* text;
  target_action action;
  int16_t memory_byte = 0;
  int16_t bank_start_number = keep_bank;  // keep_bank: left as it is
  // Every send item needs a label, since carry_out assigns it to a string and a null pointer is
  // not allowed there. View and Quit items may leave it null.
  const char* transfer_label = nullptr;
};

struct target_menu {
  const char* title;  // UTF-8
  // Only a view of the items, so the array behind it must outlive the menu; the ones below last
  // for the whole program.
  std::span<const target_item> items;
  int16_t menu_column;
  int16_t item_width;
  int16_t mouse_x_low;
  int16_t mouse_x_high;
};

constexpr std::array<target_item, 5> single_items = {{
    {.text = "  'I' Bank",
     .action = target_action::send,
     .memory_byte = 0,
     .bank_start_number = 0,
     .transfer_label = "Internal 'I' Bank"},
    {.text = "  'i' Bank",
     .action = target_action::send,
     .memory_byte = 0,
     .bank_start_number = 32,
     .transfer_label = "Internal 'i' Bank"},
    {.text = "  'E' Bank",
     .action = target_action::send,
     .memory_byte = 1,
     .bank_start_number = 0,
     .transfer_label = "External 'I' Bank"},
    {.text = "  'e' Bank",
     .action = target_action::send,
     .memory_byte = 1,
     .bank_start_number = 32,
     .transfer_label = "External 'i' Bank"},
    {.text = "    Quit", .action = target_action::quit},
}};

// No item gives a bank start number, so the 64 set by multi_target_menu reaches the send
// unchanged.
constexpr std::array<target_item, 3> multi_items = {{
    {.text = "    Internal Multi", .action = target_action::send, .memory_byte = 0, .transfer_label = "Multi Internal"},
    {.text = "    External Multi", .action = target_action::send, .memory_byte = 1, .transfer_label = "Multi External"},
    {.text = "     Quit Send", .action = target_action::quit},
}};

// The start number is also left alone here: Internal and External differ in memory byte and label.
constexpr std::array<target_item, 4> all_data_items = {{
    {.text = "      View", .action = target_action::view},
    {.text = "    Internal", .action = target_action::send, .memory_byte = 0, .transfer_label = "All-Data Internal"},
    {.text = "    External", .action = target_action::send, .memory_byte = 1, .transfer_label = "All-Data External"},
    {.text = "    Quit Send", .action = target_action::quit},
}};

// Item width times item count, plus the start column, has to fit the 80-column bar. Five items of
// 14 take 70 columns here; the other two menus take 3 * 22 = 66 and 4 * 17 = 68.
const target_menu single_menu{.title = "║  Send Data  ║",
                              .items = single_items,
                              .menu_column = 3,
                              .item_width = 14,
                              .mouse_x_low = 40,
                              .mouse_x_high = 598};
const target_menu multi_menu{.title = "║  Send  Data  ║",
                             .items = multi_items,
                             .menu_column = 4,
                             .item_width = 22,
                             .mouse_x_low = 48,
                             .mouse_x_high = 570};
// run_target_menu recognises this menu by its address, so a copy of it would close after the first
// View.
const target_menu all_data_menu{.title = "║  Send  Data  ║",
                                .items = all_data_items,
                                .menu_column = 4,
                                .item_width = 17,
                                .mouse_x_low = 48,
                                .mouse_x_high = 590};

// The bottom window's rectangle and looks, those of the main menu bar.
constexpr int16_t bar_left = 1, bar_top = 21, bar_right = 80, bar_bottom = 25;
constexpr int16_t bar_style = 137, bar_attribute = 49;

// The target must be in the program state before send_chosen_bank, which takes no target argument
// and reads it from there.
void carry_out(program& p, const target_item& item) {
  switch (item.action) {
    case target_action::send:
      p.st.memory_byte = item.memory_byte;
      if (item.bank_start_number != keep_bank) p.st.bank_start_number = item.bank_start_number;
      p.st.transfer_label = item.transfer_label;
      send_chosen_bank(p);
      break;
    case target_action::view:
      view_next_page(p);
      break;
    case target_action::quit:
      quit_flow(p);
      break;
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
void run_target_menu(program& p, const target_menu& menu, int16_t first_item) {
  program_state& st = p.st;
  p.kit.set_mouse_x_range(menu.mouse_x_low, menu.mouse_x_high);
  p.kit.set_mouse_y_range(178, 180);
  st.send_active_flag = true_flag;

  const auto count = int16_t(menu.items.size());
  // Only ever grows the table, so a larger one keeps its size.
  if (st.menu_item_table.size() < 13) st.menu_item_table.resize(13);
  for (std::size_t i = 0; i < menu.items.size(); ++i) st.menu_item_table[i] = menu.items[i].text;
  p.kit.open_window(bar_left, bar_top, bar_right, bar_bottom, bar_style, bar_attribute, cp(menu.title),
                    st.menu_save_area, bottom_window);

  // One row per column and as many columns as items puts the whole menu on a single line.
  const menu_layout layout{.column = menu.menu_column,
                           .row = 0,
                           .item_width = menu.item_width,
                           .rows_per_column = 1,
                           .visible_columns = count,
                           .frame_attribute = 49,
                           .scroll_attribute = 0,
                           .flags = 3};
  // Kept outside the loop, so after View the light bar starts from the item last chosen.
  menu_state state{.current = first_item, .status = 1, .key = 0};
  do {
    p.kit.show_mouse();
    // A menu without a window is treated as Quit, which also closes the file list window.
    if (!wait_for_target(p, layout, state, count)) {
      p.kit.hide_mouse();
      quit_flow(p);
      break;
    }
    // Hidden before carry_out draws on the screen; the next pass shows it again.
    p.kit.hide_mouse();
    // Keeps the index inside the table even if the light bar started out of range: 0 becomes 1,
    // the first item.
    const auto chosen = std::clamp<int16_t>(state.current, 1, count);
    // If F10 or Escape has cleared the flag, choosing View still turns one page, and then the menu
    // ends.
    carry_out(p, menu.items[std::size_t(chosen - 1)]);
  } while (&menu == &all_data_menu && is_set(st.send_active_flag));
  // Reached on every way out of the loop. quit_flow closes the file list window but not this one.
  p.kit.close_window(bottom_window);
}

}  // namespace

void single_target_menu(program& p, int16_t first_item) { run_target_menu(p, single_menu, first_item); }

void multi_target_menu(program& p) {
  // Set before the menu runs, because its items do not supply a bank start number.
  p.st.bank_start_number = 64;
  run_target_menu(p, multi_menu, 1);
}

void all_data_target_menu(program& p) { run_target_menu(p, all_data_menu, 1); }

}  // namespace k1
