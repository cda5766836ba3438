#include "screens/bank_reception.h"

#include <span>

#include "exchange/receive_bank.h"
#include "platform/machine/locked_save.h"
#include "shell/screen.h"

namespace k1 {
namespace {

// The dump areas live from one receive to the next: a bank file's
// trailing byte is the one its area held.
receive_request request_from(program_state& st, const bank_kind& kind) {
  receive_request request = receive_request_for(kind);
  request.channel = uint8_t(st.midi_channel_byte);
  request.area = kind.all_data ? std::span<uint8_t>(st.all_data_area) : std::span<uint8_t>(st.single_block_area);
  return request;
}

}  // namespace

void receive_chosen_bank(program& p, const bank_kind& kind, const std::string& file) {
  program_state& st = p.st;
  st.file_found_flag = false_flag;
  receive_result result;
  if (!is_set(st.mpu_present_flag)) {
    result.outcome = receive_outcome::no_interface;
    st.send_active_flag = false_flag;
  } else {
    result = receive_bank(p.mpu, p.m, request_from(st, kind));
    if (result.outcome == receive_outcome::received) save_in_turn(p.m, file, result.bank);
  }
  leave_message(p, receive_report(result));
  p.kit.close_window(bottom_window);
}

}  // namespace k1
