// Fetching one bank from the K1, block by block, checked on the way in.
#include "exchange/receive_bank.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/dump_fetch.h"
#include "exchange/k1_messages.h"
#include "exchange/message_wait.h"

namespace k1 {
namespace {

const std::string mpu_not_found_text = "     MPU-401 not found!";
const std::string k1_silent_text = "    K1 not Responding... ";
const std::string no_ram_card_text = "       No RAM Card Installed.";
const std::string dump_too_long_text = "   Dump too long! Not saved";
const std::string not_a_k1_dump_text = "  Not a K1 dump! Not saved";
const std::string data_lost_text = "  MIDI data lost! Not saved";
const std::string looped_text = "  MIDI Out is looped to In!";

constexpr std::array<uint8_t, 3> all_data_banks = {first_single_bank, second_single_bank, multi_bank};

// F0 40 ch 21 00 03 mm bb: one block asked for, with room for `room` bytes.
dump_ask block_ask(uint8_t channel, uint8_t memory_byte, uint8_t bank_start_number, size_t room) {
  const auto request = block_request(channel, memory_byte, bank_start_number);
  const bank_block block{0, channel, memory_byte, bank_start_number};
  return {.request = {request.begin(), request.end()},
          .header = {sysex::start, sysex::kawai, channel, sysex::function_block_dump, sysex::group, sysex::k1_machine,
                     memory_byte, bank_start_number},
          .length = block.length(),
          .record_size = size_t(block.record_size()),
          .records = size_t(records_per_block),
          .room = room};
}

// The file holds the program's own header, then the blocks from offset 8
// on, then the byte after them in the area.
std::vector<uint8_t> bank_file_bytes(const receive_request& request, std::span<const uint8_t> area, size_t length) {
  std::vector<uint8_t> bytes(area.begin(), area.begin() + std::ptrdiff_t(length + 1));
  const std::array<uint8_t, header_size> header = {
      sysex::start,        sysex::kawai,
      request.channel,     sysex::function_block_dump,
      sysex::group,        sysex::k1_machine,
      request.memory_byte, request.all_data ? first_single_bank : request.bank_start_number};
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

size_t bank_length(const receive_request& request) {
  if (request.all_data) return size_t(all_data_file_length) - 1;
  return size_t(full_block_bytes(request.bank_start_number));
}

}  // namespace

receive_request receive_request_for(const bank_kind& kind) {
  return {.memory_byte = kind.memory_byte, .bank_start_number = kind.bank_start_number, .all_data = kind.all_data};
}

receive_result receive_bank(mpu_driver& mpu, machine& m, const receive_request& request) {
  receive_result result;
  result.memory_byte = request.memory_byte;
  result.all_data = request.all_data;

  std::vector<uint8_t> own_area;
  std::span<uint8_t> area = request.area;
  if (area.size() < bank_length(request) + 1) {
    own_area.assign(bank_length(request) + 1, 0x00);
    area = own_area;
  }
  // The All Data area is blank before each capture; the other keeps what
  // an earlier dump left in it.
  if (request.all_data) std::fill(area.begin(), area.end(), uint8_t(' '));

  const std::vector<uint8_t> banks = request.all_data
                                         ? std::vector<uint8_t>(all_data_banks.begin(), all_data_banks.end())
                                         : std::vector<uint8_t>{request.bank_start_number};
  message_wait wait(mpu, m);
  std::vector<uint8_t> dump;
  size_t gathered = 0;
  for (size_t n = 0; n < banks.size(); ++n) {
    if (request.progress) request.progress({n + 1, banks.size(), gathered, bank_length(request)});
    dump_end end{};
    // A block with a damaged record is asked for once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const dump_ask ask = block_ask(request.channel, request.memory_byte, banks[n], area.size() - 1 - gathered);
      std::function<void(size_t)> arriving;
      if (request.progress) {
        arriving = [&](size_t bytes) {
          request.progress({n + 1, banks.size(), gathered + bytes, bank_length(request)});
        };
      }
      end = fetch_dump(wait, ask, dump, arriving);
      if (end.outcome != receive_outcome::bad_data) break;
    }
    if (end.outcome != receive_outcome::received) {
      wait.clear_input();
      result.outcome = end.outcome;
      result.bad_bank_start = banks[n];
      result.bad_record = end.bad_record;
      return result;
    }
    std::copy(dump.begin(), dump.end(), area.begin() + std::ptrdiff_t(gathered));
    gathered += dump.size();
  }
  if (request.progress) request.progress({banks.size(), banks.size(), gathered, bank_length(request)});

  result.outcome = receive_outcome::received;
  result.bank = bank_file_bytes(request, area, gathered);
  return result;
}

k1_message receive_report(const receive_result& result) {
  switch (result.outcome) {
    case receive_outcome::received: return {"", 17};
    case receive_outcome::no_interface: return {mpu_not_found_text, 17};
    case receive_outcome::silent:
      if (result.memory_byte == external_memory) return {k1_silent_text + no_ram_card_text, 18};
      return {k1_silent_text, 17};
    case receive_outcome::stalled: return {k1_silent_text, 17};
    case receive_outcome::looped: return {looped_text, 17};
    case receive_outcome::not_a_k1_dump: return {not_a_k1_dump_text, 17};
    case receive_outcome::too_long: return {dump_too_long_text, 17};
    case receive_outcome::data_lost: return {data_lost_text, 17};
    case receive_outcome::bad_data: {
      std::string slot = slot_name(result.bad_record);
      if (result.all_data) slot = std::string(1, bank_letter(result.memory_byte, result.bad_bank_start)) + ":" + slot;
      return {" Bad data: " + slot + "! Not saved", 17};
    }
  }
  return {"", 17};
}

}  // namespace k1
