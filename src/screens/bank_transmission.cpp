#include "screens/bank_transmission.h"

#include <optional>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/send_bank.h"
#include "screens/bank_check.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int bank_file_number = 1;
constexpr int16_t sending_attribute = 10;

// The file as it stands now: the check looked at it, but only what is read
// here goes out.
std::optional<bank_image> bank_in_open_file(program& p) {
  file_system& files = p.m.files();
  const uint64_t length = files.length(bank_file_number);
  // Tested before the read, so an overlong file is never loaded; it ends in the same message as
  // one that does not parse.
  if (length > uint64_t(all_data_file_length)) return std::nullopt;
  return read_bank_image(files.read_at(bank_file_number, 1, size_t(length)));
}

}  // namespace

void send_chosen_bank(program& p, const bank_kind& target) {
  program_state& st = p.st;
  st.send_active_flag = false_flag;
  p.kit.clear_window(bottom_window);
  p.kit.print_centered(bottom_window, 1, sending_attribute,
                       "Sending Data as " + std::string(target.send_label) + "...");

  const std::optional<bank_image> bank = bank_in_open_file(p);
  if (!bank) {
    st.message_text = not_a_bank_file_message(st.current_file_name);
    st.message_box_bottom_row = 18;
    return;
  }
  send_request request = bank_send_request(*bank, send_target{target.memory_byte, target.bank_start_number});
  request.channel = uint8_t(st.midi_channel_byte);
  leave_message(p, send_report(send_bank(p.mpu, p.m, request)));
}

}  // namespace k1
