#include <algorithm>
#include <string>

#include "program/flow_entries.h"
#include "screens/bank_reception.h"
#include "screens/receive_menu.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int entry_row = 22;
// The last interior column of the bottom window: an entry placed further
// right would start on its frame.
constexpr int last_entry_column = 79;
constexpr size_t bare_name_length = 7;

enum class answer { overwrite, new_name, ask_again };

// Prints the prompt two lines down in the bottom window and reads the
// reply right after it, one blank column away.
std::string ask(program& p, const std::string& text, bool flush_first) {
  const std::string prompt = "\r\r" + text;
  if (flush_first) flush_keyboard(p);
  p.kit.print_in_window(bottom_window, prompt);
  const int entry_column = std::min(int(prompt.size()) + 1, last_entry_column);
  p.m.screen.place_cursor(entry_row, entry_column);
  if (!flush_first) flush_keyboard(p);
  return line_entry(p.m);
}

// A name with a dot stays as typed; any other is cut to 7 characters and
// given the bank file extension.
std::string bank_file_name(const std::string& typed) {
  if (typed.find('.') != std::string::npos) return typed;
  return typed.substr(0, std::min(typed.size(), bare_name_length)) + ".K1";
}

// Names are found without regard to case: when the name stands for an
// existing file spelt differently, that file is the one asked about and
// replaced.
std::string existing_spelling(program& p, const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t tail_start = slash == std::string::npos ? 0 : slash + 1;
  const std::string tail = name.substr(tail_start);
  const std::string found = name_on_screen(p.m.files().resolve(name).filename().string());
  auto same_ignoring_case = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
             return lower(x) == lower(y);
           });
  };
  if (!same_ignoring_case(tail, found)) return name;
  return name.substr(0, tail_start) + found;
}

answer overwrite_answer(const std::string& reply) {
  if (reply == "Y" || reply == "y") return answer::overwrite;
  if (reply == "N" || reply == "n") return answer::new_name;
  return answer::ask_again;
}

// Asks until the reply is one of Y, y, N, n; true to overwrite.
bool confirm_overwrite(program& p) {
  for (;;) {
    p.kit.clear_window(bottom_window);
    const std::string reply =
        ask(p, "  " + p.st.current_file_name + " already exists on file... Overwrite it? (Y/N) ", true);
    switch (overwrite_answer(reply)) {
      case answer::overwrite: return true;
      case answer::new_name: return false;
      case answer::ask_again: break;
    }
  }
}

}  // namespace

void file_name_entry(program& p, const bank_kind& kind) {
  for (;;) {
    disable_trap_keys(p);
    p.kit.clear_window(bottom_window);
    p.st.current_file_name = ask(p, "  Enter " + std::string(kind.receive_label) + " File Name :", false);
    if (p.st.current_file_name.empty()) {
      p.kit.close_window(bottom_window);
      return;
    }
    p.st.list_stale_flag = true_flag;
    p.st.current_file_name = bank_file_name(p.st.current_file_name);

    if (!existence_test(p, p.st.current_file_name)) break;
    p.st.current_file_name = existing_spelling(p, p.st.current_file_name);
    if (confirm_overwrite(p)) break;
  }
  receive_chosen_bank(p, kind, p.st.current_file_name);
}

}  // namespace k1
