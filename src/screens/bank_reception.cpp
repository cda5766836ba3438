#include "screens/bank_reception.h"

#include <span>

#include "exchange/receive_bank.h"
#include "platform/machine/locked_save.h"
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
    if (result.outcome == receive_outcome::received) save_in_turn(p.m, st.current_file_name, result.bank);
  }
  leave_message(p, receive_report(result));
  p.kit.close_window(bottom_window);
}

}  // namespace k1
