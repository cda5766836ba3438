#include "screens/send_named_bank.h"

#include <utility>

#include "program/flow_entries.h"
#include "screens/bank_check.h"
#include "shell/screen.h"
#include "shell/startup.h"
#include "shell/title_screens.h"

namespace k1 {
namespace {

// The message the flow left for the next screen, taken from it: there is
// no next screen of this flow.
k1_message taken_message(program_state& st) {
  k1_message said{.text = std::move(st.message_text), .bottom_row = st.message_box_bottom_row};
  st.message_text.clear();
  return said;
}

void send_checked(program& p, const std::string& name) {
  // The interface is looked for when a bank first goes out, so a screen
  // that may never send starts without the probe's wait. Not found, the
  // probe's own message says so.
  if (!is_set(p.st.mpu_present_flag)) probe_mpu(p);
  if (!is_set(p.st.mpu_present_flag)) return;
  p.st.current_file_name = name;
  // The viewer and its boxes are drawn for the Send flow's backdrop.
  draw_title_screen(p);
  try {
    check_bank_file(p);
  } catch (const dos_error& e) {
    global_error_handler(p, e);
  }
}

}  // namespace

k1_message send_named_bank_file(program& p, const std::string& name) {
  p.st.message_text.clear();
  send_checked(p, name);
  // The Send flow's screens leave their windows to the next screen.
  for (const int16_t w : {file_list_window, message_window, bottom_window}) p.kit.close_window(w);
  return taken_message(p.st);
}

}  // namespace k1
