// Fetching one bank from the K1, block by block, into a bank file.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/k1_messages.h"
#include "exchange/midi_wait.h"
#include "exchange/transfer.h"

namespace k1 {
namespace {

constexpr double start_time_limit = 2.0;
// A dump that stops this long before its F7 has been abandoned by the K1.
constexpr double stall_time_limit = 2.0;

const std::string mpu_not_found_text = "     MPU-401 not found!";
const std::string k1_silent_text = "    K1 not Responding... ";
const std::string no_ram_card_text = "       No RAM Card Installed.";
const std::string dump_too_long_text = "   Dump too long! Not saved";
const std::string not_a_k1_dump_text = "  Not a K1 dump! Not saved";
const std::string data_lost_text = "  MIDI data lost! Not saved";

enum class capture_end { complete, silent, stalled, too_long, overrun, broken, not_k1_block };

// The bank of the block `blocks_left` counts down to: 00, 20, 40 for the
// three blocks of All Data; the menu's own choice otherwise.
int16_t bank_for_block(flag all_data, int16_t blocks_left, int16_t menu_bank) {
  if ((all_data & 3) == blocks_left) return first_single_bank;
  if ((all_data & 2) == blocks_left) return second_single_bank;
  if ((all_data & 1) == blocks_left) return multi_bank;
  return menu_bank;
}

void request_block(program& p) {
  p.mpu.mpu_clear_input();
  const auto request = block_request(uint8_t(p.st.midi_channel_byte), uint8_t(p.st.memory_byte),
                                     uint8_t(p.st.bank_start_number));
  put_bytes(p, request.data(), request.size());
}

// Waits for the F0 that starts the dump; everything before it is dropped.
bool await_dump_start(program& p) {
  const double deadline = p.m.time_of_day() + start_time_limit;
  for (;;) {
    const int16_t byte = p.mpu.mpu_get_byte();
    const bool started = byte == sysex::start;
    if (p.m.time_of_day() > deadline) return false;
    if (started) return true;
    if (byte < 0) p.m.poll(wait_reason::timed);
  }
}

// Stores the block from its F0 to its F7 at `captured`. The last place of
// the area stays free for the trailing byte; real-time bytes that the wire
// mixes into the message are not part of it. Any other status byte breaks
// the message off, as it does for every MIDI receiver: what came before it
// is a damaged dump, not a bank.
capture_end capture_block(program& p, std::span<uint8_t> area, size_t& captured) {
  if (captured + 1 >= area.size()) return capture_end::too_long;
  area[captured++] = sysex::start;
  double last_stored = p.m.time_of_day();
  bool stored_since_check = false;
  for (;;) {
    if (p.mpu.overflowed()) return capture_end::overrun;
    const int16_t byte = p.mpu.mpu_get_byte();
    if (byte < 0) {
      const double now = p.m.time_of_day();
      if (stored_since_check) {
        last_stored = now;
        stored_since_check = false;
      } else if (now - last_stored > stall_time_limit) {
        return capture_end::stalled;
      }
      p.m.poll(wait_reason::timed);
      continue;
    }
    if (sysex::is_real_time(byte)) continue;
    if (byte >= 0x80 && byte != sysex::end) return capture_end::broken;
    if (captured + 1 >= area.size()) return capture_end::too_long;
    area[captured++] = uint8_t(byte);
    stored_since_check = true;
    if (byte == sysex::end) return capture_end::complete;
  }
}

// A full K1 block dump of the requested bank, by its length and header.
bool is_k1_block(std::span<const uint8_t> block, int16_t bank, int16_t channel) {
  if (block.size() != size_t(full_block_bytes(bank))) return false;
  return block[1] == sysex::kawai && block[2] == uint8_t(channel) && block[3] == sysex::function_block_dump &&
         block[4] == sysex::group && block[5] == sysex::k1_machine;
}

void give_up(program& p, capture_end why) {
  p.mpu.mpu_clear_input();
  program_state& st = p.st;
  st.message_box_bottom_row = 17;
  switch (why) {
    case capture_end::silent:
      st.message_text = k1_silent_text;
      if (st.memory_byte == external_memory) {
        st.message_box_bottom_row = 18;
        st.message_text += no_ram_card_text;
      }
      break;
    case capture_end::stalled:
      st.message_text = k1_silent_text;
      break;
    case capture_end::too_long:
      st.message_text = dump_too_long_text;
      break;
    case capture_end::overrun:
    case capture_end::broken:
      st.message_text = data_lost_text;
      break;
    case capture_end::not_k1_block:
    case capture_end::complete:
      st.message_text = not_a_k1_dump_text;
      break;
  }
  p.kit.close_window(3);
}

// The file holds the program's own header, then the captured bytes from
// offset 8 on, up to and including the byte after the last F7.
void save_bank_file(program& p, std::span<const uint8_t> area, size_t captured) {
  const program_state& st = p.st;
  std::vector<uint8_t> bytes(area.begin(), area.begin() + std::ptrdiff_t(captured + 1));
  const uint16_t kind = uint16_t(st.kind_word);
  const uint8_t header[header_size] = {sysex::start,     sysex::kawai,     uint8_t(st.midi_channel_byte),
                                       sysex::function_block_dump, sysex::group, sysex::k1_machine,
                                       uint8_t(kind & 0xFF), uint8_t(kind >> 8)};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  p.m.files().save_replacing(st.current_file_name, bytes);
}

}  // namespace

void receive_bank(program& p) {
  program_state& st = p.st;
  st.file_found_flag = false_flag;
  if (!is_set(st.mpu_present_flag)) {
    st.message_text = mpu_not_found_text;
    st.message_box_bottom_row = 17;
    st.send_active_flag = false_flag;
    p.kit.close_window(3);
    return;
  }

  const bool all_data = is_set(st.all_data_flag);
  std::span<uint8_t> area = all_data ? std::span<uint8_t>(st.all_data_area) : std::span<uint8_t>(st.single_block_area);
  // The single-block area keeps what an earlier dump left in it.
  if (all_data) std::fill(area.begin(), area.end(), uint8_t(' '));
  int16_t blocks_left = all_data ? 3 : 1;
  size_t captured = 0;

  while (blocks_left > 0) {
    st.bank_start_number = bank_for_block(st.all_data_flag, blocks_left, st.bank_start_number);
    request_block(p);
    if (!await_dump_start(p)) {
      give_up(p, capture_end::silent);
      return;
    }
    const size_t block_start = captured;
    const capture_end end = capture_block(p, area, captured);
    if (end != capture_end::complete) {
      give_up(p, end);
      return;
    }
    if (!is_k1_block(area.subspan(block_start, captured - block_start), st.bank_start_number,
                     st.midi_channel_byte)) {
      give_up(p, capture_end::not_k1_block);
      return;
    }
    --blocks_left;
  }

  save_bank_file(p, area, captured);
  p.kit.close_window(3);
}

}  // namespace k1
