#include "shell/startup.h"

#include <array>

#include "exchange/k1_presence.h"
#include "mpu/mpu_probe.h"
#include "platform/screen/cp437.h"
#include "program/flow_entries.h"
#include "shell/command_line.h"
#include "shell/exit_dialog.h"
#include "shell/screen.h"
#include "shell/title_screens.h"

namespace k1 {
namespace {

// One for the leading "S" and eight for the files it sends.
constexpr int16_t command_line_word_limit = 9;

constexpr int16_t colour_display_dialog_row = 2;
constexpr int16_t colour_display_dialog_column = 53;
constexpr int16_t monochrome_video_mode = 7;

// User trap keys: number, shift-state byte, scan code.
struct user_trap {
  int number;
  uint8_t shift_state;
  uint8_t scan_code;
};
// Escape is listed twice because a trap names one shift state: the second entry covers the key
// while Caps Lock is on.
constexpr std::array<user_trap, 8> user_traps = {{
    {.number = trap_home, .shift_state = 0, .scan_code = scan::home},
    {.number = trap_end, .shift_state = 0, .scan_code = scan::end},
    {.number = trap_page_up, .shift_state = 0, .scan_code = scan::page_up},
    {.number = trap_page_down, .shift_state = 0, .scan_code = scan::page_down},
    {.number = trap_down, .shift_state = 0, .scan_code = scan::down},
    {.number = trap_up, .shift_state = 0, .scan_code = scan::up},
    {.number = trap_escape, .shift_state = 0, .scan_code = scan::escape},
    {.number = trap_escape_caps, .shift_state = shift_bits::caps_lock, .scan_code = scan::escape},
}};

// Numbered from 1 in the order of menu_item_table, which counts from 0: "Send" is entry 2 and item
// 3. Reordering one means reordering the other.
enum main_menu_item : int16_t { item_help = 1, item_directory, item_send, item_receive, item_quit };

void set_start_globals(program_state& st) {
  st.midi_channel_byte = 0;
  st.message_text.clear();
  st.message_box_bottom_row = 19;
  st.existence_test_flag = false_flag;
  st.command_line_send_flag = false_flag;
  st.list_stale_flag = true_flag;
}

void define_user_traps(program& p) {
  for (const user_trap& t : user_traps) p.m.keys.define_trap(t.number, t.shift_state, t.scan_code);
}

void choose_monochrome_when_needed(program& p) {
  int16_t adapter = 0, display = 0, columns = 0, rows = 0, video_mode = 0;
  p.kit.get_display_info(adapter, display, columns, rows, video_mode);
  if (video_mode == monochrome_video_mode) p.kit.set_mono_attributes(1);
}

// Runs on every pass because show_help turns these traps off. The handlers hold `p` by reference,
// so it must outlive the bindings.
void bind_main_menu_traps(program& p) {
  p.m.keys.bind_trap(trap_f1, [&p] { show_help(p); });
  p.m.keys.trap_on(trap_f1);
  bind_quit_keys(p, [&p] { exit_dialog(p); });
}

void fill_main_menu_items(program_state& st) {
  st.menu_item_table[0] = "     Help";
  st.menu_item_table[1] = "   Directory";
  st.menu_item_table[2] = "     Send";
  st.menu_item_table[3] = "   Receive";
  st.menu_item_table[4] = "     Quit";
}

// Polls the menu bar until an item is chosen; trap handlers run between
// two polls. Returns the chosen item, or 0 when the bar's window is gone
// (a handler closed it): the next pass opens it again.
int16_t poll_main_menu(program& p) {
  const menu_layout layout{.column = 0,
                           .row = 0,
                           .item_width = 15,
                           .rows_per_column = 1,
                           .visible_columns = 5,
                           .frame_attribute = 49,
                           .scroll_attribute = 34,
                           .flags = 3};
  // Kept outside the loop so that the highlighted item carries over from one poll to the next. The
  // bar opens with Quit highlighted.
  menu_state state{.current = item_quit, .status = 1, .key = 0};
  for (;;) {
    p.kit.run_menu(bottom_window, layout, state, 5, p.st.menu_item_table);
    if (state.status == 1) return state.current;
    if (state.status < 0) return 0;
    p.m.poll();
  }
}

// Item 0, from a bar whose window is gone, matches no case, so the pass simply ends.
void run_main_menu_item(program& p, int16_t item) {
  switch (item) {
    case item_help: show_help(p); break;
    case item_directory: directory_listing(p); break;
    case item_send: send_menu(p); break;
    case item_receive: receive_menu(p); break;
    case item_quit: exit_dialog(p); break;
    default: break;
  }
}

void main_menu_pass(program& p) {
  draw_header_box(p, "Library", "Main Menu");
  show_message_box(p);
  bind_main_menu_traps(p);
  // At 8 mouse units to a character, 20 to 608 covers columns 3 to 77, and 178 to 180 keeps the
  // pointer on row 23, the middle of the window's rows 21 to 25.
  p.kit.set_mouse_x_range(20, 608);
  p.kit.set_mouse_y_range(178, 180);
  fill_main_menu_items(p.st);
  p.kit.open_window(1, 21, 80, 25, 137, 49, "", p.st.menu_save_area, bottom_window);
  p.kit.show_mouse();
  const int16_t item = poll_main_menu(p);
  p.kit.hide_mouse();
  run_main_menu_item(p, item);
}

// The main menu loop, entered at the handler's resume point: a failure in
// any flow is reported and the loop goes on where the handler says.
void main_menu_loop_from(program& p, resume_point resume) {
  // Nothing breaks out of this loop; it ends only when an exception other than dos_error, such as
  // the exit dialog's program_exit, passes through.
  for (;;) {
    try {
      if (resume == resume_point::send_menu) {
        // Cleared before the call, so that a normal return from send_menu leads to the main menu.
        // If it throws, the handler picks a new point.
        resume = resume_point::main_menu;
        send_menu(p);
      } else {
        main_menu_pass(p);
      }
    } catch (const dos_error& e) {
      resume = global_error_handler(p, e);
    }
  }
}

// Replaces the words that initialise_program split from the text. Entry 0 stays unused: "s", ""
// and "my bank" give word 1 "S", word 2 "MY BANK" and a count of 2. The joined text "S MY BANK" no
// longer shows where a word ends, so the words must not be split from it again.
void set_command_line_words(program_state& st, const std::vector<std::string>& words) {
  std::string text;
  st.command_line_words.assign(11, std::string());
  st.word_count = 0;
  for (const std::string& given : words) {
    const std::string word = normalise_command_line_text(given);
    if (word.empty()) continue;
    if (st.word_count == command_line_word_limit) break;
    ++st.word_count;
    st.command_line_words[size_t(st.word_count)] = word;
    if (!text.empty()) text += ' ';
    text += word;
  }
  st.command_line_text = text;
}

// Start-up from the probe on: the optional command-line send, title and
// about box, and the main menu for the rest of the run.
int run_after_initialise(program& p) {
  try {
    probe_mpu(p);
    resume_point resume = resume_point::main_menu;
    bool send_failed = false;
    // Without an interface both the K1 check and the send are skipped, and the message from
    // probe_mpu stays for the first menu pass.
    if (is_set(p.st.mpu_present_flag)) {
      leave_message(p, presence_report(check_k1_presence(p.mpu, p.m)));
      // Has its own handler so that a failed send still reaches the main menu; the outer try
      // catches only program_exit.
      try {
        command_line_send(p);
      } catch (const dos_error& e) {
        // The failed send ends there: no exit dialog, no title screen.
        p.st.command_line_send_flag = false_flag;
        resume = global_error_handler(p, e);
        send_failed = true;
      }
    }
    if (!send_failed) {
      draw_title_screen(p);
      draw_about_box(p);
    }
    main_menu_loop_from(p, resume);
  } catch (const program_exit& e) {
    return e.status;
  }
  return 0;
}

}  // namespace

// "  s bank" followed by CR gives "S BANK". Only leading blanks go: a leading TAB and trailing
// blanks stay. Bytes outside a to z are kept unchanged, whatever the locale.
std::string normalise_command_line_text(const std::string& raw) {
  std::string text;
  size_t start = raw.find_first_not_of(' ');
  if (start == std::string::npos) return text;
  for (size_t i = start; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r' || c == '\0') break;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    text += c;
  }
  return text;
}

// The caller puts the raw text into `command_line_text` beforehand. It is normalised in place
// before the split, so the words come out in upper case.
void initialise_program(program& p) {
  set_start_globals(p.st);
  define_user_traps(p);
  p.st.allocate_tables();
  p.kit.init_windows(4);
  choose_monochrome_when_needed(p);
  p.kit.set_window_option(15, colour_display_dialog_row);
  p.kit.set_window_option(14, colour_display_dialog_column);
  p.st.message_text.clear();
  p.st.command_line_text = normalise_command_line_text(p.st.command_line_text);
  parse_command_line(p.st.command_line_text, p.st.word_count, p.st.command_line_words, command_line_word_limit);
}

void probe_mpu(program& p) {
  if (!find_mpu(p.mpu)) {
    p.st.message_text = "      MPU co-processor            NOT FOUND";
    p.st.message_box_bottom_row = 18;
    p.st.mpu_present_flag = false_flag;
    return;
  }
  p.st.mpu_present_flag = true_flag;
}

int run_program(program& p) {
  initialise_program(p);
  return run_after_initialise(p);
}

int run_program(program& p, const std::vector<std::string>& words) {
  initialise_program(p);
  // Has to follow initialise_program, which fills the same words from `command_line_text` and
  // would overwrite these.
  set_command_line_words(p.st, words);
  return run_after_initialise(p);
}

void main_menu_loop(program& p) { main_menu_loop_from(p, resume_point::main_menu); }

}  // namespace k1
