#include "listing/error_handler.h"

#include <algorithm>

#include "shell/exit_dialog.h"
#include "shell/screen.h"
#include "shell/startup.h"

namespace k1 {
namespace {

constexpr int message_box_width = 28;  // interior columns of window 2
constexpr int test_file = 1;

// The message of a reported failure, or none for the numbers that take
// another path.
const char* table_message(int number) {
  switch (number) {
    case dos_errors::bad_file_name_or_number:
    case dos_errors::bad_file_name: return "Bad File Name";
    case dos_errors::device_io_error: return "Device I/O Error";
    case dos_errors::disk_full: return "Disk Full... No More Space!";
    case dos_errors::disk_not_ready: return "Disk Not Ready";
    case dos_errors::disk_media_error: return "Disk-media Failure... Try another disk.";
    case dos_errors::path_not_found: return "Path Not Found";
    default: return nullptr;
  }
}

void set_message(program& p, const std::string& text) {
  p.st.message_text = text;
  p.st.message_box_bottom_row = message_box_rows_for(text);
}

// A failure the program has no message for: the driver is released, the
// user is told what failed and may leave. Cancel brings the driver back by
// the start-up probe, so MIDI works again at the main menu.
resume_point offer_exit(program& p, int number) {
  p.mpu.mpu_uninstall();
  report_error(p, dos_error_text(number));
  exit_dialog(p);  // " Exit " ends the run by throwing program_exit
  probe_mpu(p);
  return resume_point::main_menu;
}

}  // namespace

int16_t message_box_rows_for(const std::string& text) {
  int lines = 1;
  int column = 0;  // cells used on the current line
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r') {
      ++lines;
      column = 0;
      ++i;
    } else if (text[i] == ' ') {
      if (column == message_box_width) {
        ++lines;
        column = 0;
      }
      ++column;
      ++i;
    } else {
      size_t end = text.find_first_of(" \r", i);
      if (end == std::string::npos) end = text.size();
      const int word = int(end - i);
      if (column > 0 && column + word > message_box_width) {
        ++lines;
        column = 0;
      }
      column += word;
      while (column > message_box_width) {
        ++lines;
        column -= message_box_width;
      }
      i = end;
    }
  }
  // Writing the last cell of a line scrolls the box at once.
  if (column == message_box_width) ++lines;
  return int16_t(std::clamp(16 + lines, 17, 19));
}

void report_error(program& p, const std::string& text) {
  p.st.existence_test_flag = false_flag;
  set_message(p, text);
  disable_trap_keys(p);
  // A box left open by the failed flow keeps its old size and would cut
  // the report short; it opens again at the size the report needs.
  p.kit.close_window(message_window);
  show_message_box(p);
}

bool existence_test(program& p, const file_name& name) {
  p.st.existence_test_flag = true_flag;
  p.st.file_found_flag = true_flag;
  try {
    p.m.files().open_input(test_file, name);
  } catch (const dos_error& e) {
    if (e.number() != dos_errors::file_not_found) {
      p.st.existence_test_flag = false_flag;
      throw;
    }
    p.st.file_found_flag = false_flag;
  }
  p.m.files().close(test_file);
  p.st.existence_test_flag = false_flag;
  return is_set(p.st.file_found_flag);
}

resume_point global_error_handler(program& p, const dos_error& error) {
  // A file left open by the failed flow would make its next open fail.
  p.m.files().close_all();
  // A failure ends a command-line send as well.
  p.st.command_line_send_flag = false_flag;

  const int number = error.number();
  if (const char* message = table_message(number)) {
    report_error(p, message);
    return resume_point::main_menu;
  }
  if (number == dos_errors::file_not_found) {
    // Reached here, an existence test can no longer go on after its open:
    // it has ended, and the file was not found.
    if (is_set(p.st.existence_test_flag)) p.st.file_found_flag = false_flag;
    p.st.existence_test_flag = false_flag;
    // The Send flow shows this text where it resumes.
    set_message(p, p.st.current_file_name + " Not Found!");
    return resume_point::send_menu;
  }
  return offer_exit(p, number);
}

}  // namespace k1
