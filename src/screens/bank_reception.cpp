#include "screens/bank_reception.h"

#include <span>
#include <string>
#include <vector>

#include "exchange/receive_bank.h"
#include "shell/screen.h"

namespace k1 {
namespace {

receive_request request_from(program_state& st) {
  const bool all_data = is_set(st.all_data_flag);
  return {
      .channel = uint8_t(st.midi_channel_byte),
      .memory_byte = uint8_t(st.memory_byte),
      .bank_start_number = uint8_t(st.bank_start_number),
      .all_data = all_data,
      .area = all_data ? std::span<uint8_t>(st.all_data_area) : std::span<uint8_t>(st.single_block_area),
  };
}

// Waits up to 5 seconds for another change of the file (a command) to end;
// still held, the save fails as a file the system will not give (75).
void save_received_bank(program& p, const std::string& name, const std::vector<uint8_t>& bank) {
  lock_wait wait;
  wait.now = [&p] { return p.m.time().now(); };
  wait.sleep_for = [&p](double seconds) { p.m.terminal().sleep_until(p.m.time().now() + seconds); };
  try {
    const edit_locks held = p.m.files().lock_for_edit({file_name(name)}, wait);
    p.m.files().save_replacing(name, bank);
  } catch (const file_busy&) {
    throw dos_error(dos_errors::path_file_access_error, name + ": another change holds it");
  }
}

}  // namespace

void receive_chosen_bank(program& p) {
  program_state& st = p.st;
  st.file_found_flag = false_flag;
  receive_result result;
  if (!is_set(st.mpu_present_flag)) {
    result.outcome = receive_outcome::no_interface;
    st.send_active_flag = false_flag;
  } else {
    result = receive_bank(p.mpu, p.m, request_from(st));
    if (result.outcome == receive_outcome::received) save_received_bank(p, st.current_file_name, result.bank);
  }
  leave_message(p, receive_report(result));
  p.kit.close_window(bottom_window);
}

}  // namespace k1
