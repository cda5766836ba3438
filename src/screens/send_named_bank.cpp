#include "screens/send_named_bank.h"

#include "flow_entries.h"
#include "screens/bank_check.h"
#include "shell/startup.h"
#include "shell/title_screens.h"

namespace k1 {

void send_named_bank_file(program& p, const std::string& name) {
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

}  // namespace k1
