// Sending a bank file to the K1 and turning its write answer into a message.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/k1_messages.h"
#include "exchange/midi_wait.h"
#include "exchange/transfer.h"

namespace k1 {
namespace {

constexpr double answer_time_limit = 10.0;
constexpr double block_pause_seconds = 1.0;
constexpr int16_t timed_out = -1;

const std::string time_out_text = "     Time out Error...           K1 not Responding";
const std::string file_too_long_text = "   File too long! Not sent";

// The write answer F0 40 channel code ...: returns its code, or timed_out
// when none came by `deadline`. Real-time bytes are skipped throughout,
// other System Exclusive messages up to their end.
int16_t read_write_answer(program& p, double deadline) {
  int16_t byte = next_message_byte(p, deadline);
  for (;;) {
    if (byte < 0) return timed_out;
    if (byte != sysex::start) {
      byte = next_message_byte(p, deadline);
      continue;
    }
    byte = next_message_byte(p, deadline);
    if (byte < 0) return timed_out;
    if (byte == sysex::start) continue;
    if (byte != sysex::kawai) {
      while (byte >= 0 && byte != sysex::end && byte != sysex::start) byte = next_message_byte(p, deadline);
      continue;
    }
    if (next_message_byte(p, deadline) < 0) return timed_out;  // channel
    return next_message_byte(p, deadline);
  }
}

void report_answer(program_state& st, int16_t code) {
  if (code == timed_out) {
    st.message_text = time_out_text;
    st.message_box_bottom_row = 18;
    return;
  }
  st.message_box_bottom_row = 17;
  switch (code) {
    case write_answer::written:
      st.message_text = "    Write Successful...";
      break;
    case write_answer::data_error:
      st.message_text = "    Data Send Error!";
      break;
    case write_answer::write_protected:
      st.message_text = "    K1 is Write Protected";
      break;
    case write_answer::no_ram_card:
      st.message_text = "    No RAM Card Installed!";
      break;
    default:
      st.message_text = "   Unknown Error Detected!";
      break;
  }
}

// The byte that goes out at 1-based `position`: from the menus the chosen
// memory replaces every message's memory byte and, for a Single or Multi
// bank, the chosen bank its bank byte; a command-line send changes nothing.
uint8_t byte_to_send(const program_state& st, size_t position) {
  if (!is_set(st.command_line_send_flag)) {
    const bool all_data = is_set(st.all_data_flag);
    if (position == 7) return uint8_t(st.memory_byte);
    if (position == 8 && !all_data) return uint8_t(st.bank_start_number);
    if (all_data && (position == second_block_offset + 7 || position == third_block_offset + 7)) {
      return uint8_t(st.memory_byte);
    }
  }
  return st.all_data_area[position - 1];
}

// After an inner All Data block: the K1 gets its full second from the
// moment the block's last byte has left, and its answer is read then.
int16_t pause_after_block(program& p) {
  p.mpu.mpu_flush_output();
  const double block_sent = p.m.time_of_day();
  p.m.pause(block_pause_seconds);
  // A key that ended the pause early does not make the answer late.
  const int16_t code = read_write_answer(p, block_sent + block_pause_seconds);
  p.mpu.mpu_clear_input();
  return code;
}

}  // namespace

void send_bank(program& p) {
  program_state& st = p.st;
  st.send_active_flag = false_flag;
  p.kit.clear_window(3);
  st.message_text = "Sending Data as " + st.transfer_label + "...";
  p.kit.print_centered(3, 1, 10, st.message_text);
  st.message_text.clear();
  p.mpu.mpu_clear_input();

  // Nothing of a file that does not fit the area goes out: half a bank
  // would be taken for a whole one.
  const uint64_t length = p.m.files().length(1);
  if (length > uint64_t(all_data_area_size)) {
    st.message_text = file_too_long_text;
    st.message_box_bottom_row = 17;
    return;
  }
  const std::vector<uint8_t> contents = p.m.files().read_at(1, 1, size_t(length));
  const size_t total = std::min(contents.size(), st.all_data_area.size());
  std::copy_n(contents.begin(), total, st.all_data_area.begin());

  std::optional<int16_t> first_refusal;
  for (size_t position = 1; position <= total; ++position) {
    const uint8_t byte = byte_to_send(st, position);
    p.mpu.mpu_put_byte(byte);
    if (byte == sysex::end && position < size_t(all_data_threshold) && is_set(st.all_data_flag)) {
      const int16_t code = pause_after_block(p);
      if (!first_refusal && code != write_answer::written) first_refusal = code;
    }
  }
  await_write_answer(p);
  if (first_refusal) report_answer(st, *first_refusal);
}

void await_write_answer(program& p) {
  const double deadline = p.m.time_of_day() + answer_time_limit;
  const int16_t code = read_write_answer(p, deadline);
  if (code == timed_out) p.mpu.mpu_clear_input();
  report_answer(p.st, code);
  if (code != timed_out) p.mpu.mpu_clear_input();
}

}  // namespace k1
