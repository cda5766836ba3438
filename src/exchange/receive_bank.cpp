// Fetching one bank from the K1, block by block, checked on the way in.
#include "exchange/receive_bank.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "exchange/message_wait.h"

namespace k1 {
namespace {

// No dump begun this long after the request (or after the last message
// that was not it): the K1 is taken for silent.
constexpr double start_time_limit = 2.0;
// A dump that stops this long before its F7 has been abandoned by the K1.
constexpr double stall_time_limit = 2.0;
// However much else comes, the wait for one block ends here.
constexpr double block_time_limit = 10.0;

const std::string mpu_not_found_text = "     MPU-401 not found!";
const std::string k1_silent_text = "    K1 not Responding... ";
const std::string no_ram_card_text = "       No RAM Card Installed.";
const std::string dump_too_long_text = "   Dump too long! Not saved";
const std::string not_a_k1_dump_text = "  Not a K1 dump! Not saved";
const std::string data_lost_text = "  MIDI data lost! Not saved";
const std::string looped_text = "  MIDI Out is looped to In!";

constexpr std::array<uint8_t, 3> all_data_banks = {first_single_bank, second_single_bank, multi_bank};

// The block asked for, and what came while it was awaited.
struct block_wait {
  uint8_t channel;
  uint8_t memory_byte;
  uint8_t bank_start_number;
  size_t room;  // the longest message the area still holds

  bool other_message = false;
  bool own_request = false;
  bool broken_dump = false;
  bool dump_too_long = false;
};

// F0 40 ch 21 00 03 mm bb: the header of the dump asked for, as far as
// the message got.
bool begins_as_asked(std::span<const uint8_t> m, const block_wait& w) {
  const std::array<uint8_t, header_size> header = {sysex::start, sysex::kawai,     w.channel,     sysex::function_block_dump,
                                                   sysex::group, sysex::k1_machine, w.memory_byte, w.bank_start_number};
  const size_t n = std::min(m.size(), header.size());
  return n >= 2 && std::equal(m.begin(), m.begin() + std::ptrdiff_t(n), header.begin());
}

bool is_whole_header(std::span<const uint8_t> m) { return m.size() >= size_t(header_size); }

// The first record whose checksum does not hold, or nothing.
std::optional<int> first_bad_record(std::span<const uint8_t> dump, const block_wait& w) {
  const bank_block block{0, w.channel, w.memory_byte, w.bank_start_number};
  for (int i = 0; i < records_per_block; ++i) {
    const auto record = dump.subspan(block.record_offset(i), size_t(block.record_size()));
    if (!patch_record_checksum_holds(record)) return i;
  }
  return std::nullopt;
}

struct block_end {
  receive_outcome outcome;
  int bad_record = -1;
};

// What the wait came to when the dump asked for never came whole.
receive_outcome without_the_dump(const block_wait& w, const message_wait& wait) {
  if (w.broken_dump) return receive_outcome::data_lost;
  if (w.dump_too_long) return receive_outcome::too_long;
  if (wait.reader().inside_message()) return receive_outcome::stalled;
  if (w.other_message) return receive_outcome::not_a_k1_dump;
  if (w.own_request) return receive_outcome::looped;
  return receive_outcome::silent;
}

// Asks for one block and waits for it. Everything that is not the dump
// asked for is passed over; the start limit begins again at its end.
// `arriving` hears how many bytes of the dump asked for have come.
block_end fetch_block(message_wait& wait, block_wait& w, std::vector<uint8_t>& dump,
                      const std::function<void(size_t)>& arriving) {
  const auto request = block_request(w.channel, w.memory_byte, w.bank_start_number);
  wait.clear_input();
  put_bytes(wait.mpu(), request);
  const double asked = wait.now();
  wait_limits limits{.start_by = asked + start_time_limit, .quiet_for = stall_time_limit,
                     .end_by = asked + block_time_limit};
  if (arriving) {
    limits.caught_up = [&] {
      const std::span<const uint8_t> so_far = wait.reader().so_far();
      if (is_whole_header(so_far) && begins_as_asked(so_far, w)) arriving(std::min(so_far.size(), w.room));
    };
  }
  const size_t full_length = size_t(full_block_bytes(w.bank_start_number));

  for (;;) {
    const wait_end end = wait.next(limits);
    if (end == wait_end::overrun) return {receive_outcome::data_lost};
    if (end == wait_end::timed_out) return {without_the_dump(w, wait)};

    const std::span<const uint8_t> m = wait.reader().last();
    const bool ours = begins_as_asked(m, w) && is_whole_header(m);
    switch (wait.event()) {
      case sysex_event::message:
        if (ours && m.size() == full_length) {
          dump.assign(m.begin(), m.end());
          if (const auto bad = first_bad_record(dump, w)) return {receive_outcome::bad_data, *bad};
          return {receive_outcome::received};
        }
        if (std::equal(m.begin(), m.end(), request.begin(), request.end())) {
          w.own_request = true;
        } else if (ours && m.size() > w.room) {
          w.dump_too_long = true;
        } else {
          w.other_message = true;
        }
        break;
      case sysex_event::broken:
        (begins_as_asked(m, w) ? w.broken_dump : w.other_message) = true;
        break;
      case sysex_event::too_long:
        (ours ? w.dump_too_long : w.other_message) = true;
        break;
      case sysex_event::none:
        break;
    }
    limits.start_by = wait.now() + start_time_limit;
  }
}

// The file holds the program's own header, then the blocks from offset 8
// on, then the byte after them in the area.
std::vector<uint8_t> bank_file_bytes(const receive_request& request, std::span<const uint8_t> area, size_t length) {
  std::vector<uint8_t> bytes(area.begin(), area.begin() + std::ptrdiff_t(length + 1));
  const std::array<uint8_t, header_size> header = {
      sysex::start,     sysex::kawai,       request.channel,
      sysex::function_block_dump, sysex::group, sysex::k1_machine,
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

  const std::vector<uint8_t> banks =
      request.all_data ? std::vector<uint8_t>(all_data_banks.begin(), all_data_banks.end())
                       : std::vector<uint8_t>{request.bank_start_number};
  message_wait wait(mpu, m);
  std::vector<uint8_t> dump;
  size_t gathered = 0;
  for (size_t n = 0; n < banks.size(); ++n) {
    if (request.progress) request.progress({n + 1, banks.size(), gathered, bank_length(request)});
    block_end end{};
    // A block with a damaged record is asked for once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
      block_wait w{request.channel, request.memory_byte, banks[n], area.size() - 1 - gathered};
      std::function<void(size_t)> arriving;
      if (request.progress) {
        arriving = [&](size_t bytes) {
          request.progress({n + 1, banks.size(), gathered + bytes, bank_length(request)});
        };
      }
      end = fetch_block(wait, w, dump, arriving);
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
    case receive_outcome::received:
      return {"", 17};
    case receive_outcome::no_interface:
      return {mpu_not_found_text, 17};
    case receive_outcome::silent:
      if (result.memory_byte == external_memory) return {k1_silent_text + no_ram_card_text, 18};
      return {k1_silent_text, 17};
    case receive_outcome::stalled:
      return {k1_silent_text, 17};
    case receive_outcome::looped:
      return {looped_text, 17};
    case receive_outcome::not_a_k1_dump:
      return {not_a_k1_dump_text, 17};
    case receive_outcome::too_long:
      return {dump_too_long_text, 17};
    case receive_outcome::data_lost:
      return {data_lost_text, 17};
    case receive_outcome::bad_data: {
      std::string slot = slot_name(result.bad_record);
      if (result.all_data) slot = std::string(1, bank_letter(result.memory_byte, result.bad_bank_start)) + ":" + slot;
      return {" Bad data: " + slot + "! Not saved", 17};
    }
  }
  return {"", 17};
}

}  // namespace k1
