#include "exchange/patch_exchange.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "exchange/bank_layout.h"
#include "exchange/dump_fetch.h"
#include "exchange/k1_messages.h"
#include "exchange/message_wait.h"
#include "exchange/one_patch.h"

namespace k1 {
namespace {

constexpr std::array<uint8_t, 3> chord_notes = {60, 64, 67};
constexpr uint8_t chord_velocity = 100;
constexpr uint8_t note_on = 0x90;
constexpr uint8_t note_off = 0x80;
constexpr uint8_t program_change = 0xC0;
// How often a held chord asks whether to stop.
constexpr double stop_check_interval = 0.01;

dump_ask patch_ask(const k1_slot& slot, uint8_t channel) {
  const auto request = patch_request(channel, slot.memory_byte, slot.number);
  return {.request = {request.begin(), request.end()},
          .header = {sysex::start, sysex::kawai, channel, one_patch::function_dump, sysex::group, sysex::k1_machine,
                     slot.memory_byte, slot.number},
          .length = one_patch::dump_bytes(slot.number),
          .record_size = one_patch::record_size(slot.number),
          .records = 1,
          .room = one_patch::dump_bytes(slot.number)};
}

}  // namespace

std::vector<uint8_t> patch_dump(uint8_t channel, uint8_t memory_byte, uint8_t number, std::span<const uint8_t> record) {
  const std::array<uint8_t, header_size> header = {
      sysex::start, sysex::kawai,      channel,     one_patch::function_dump,
      sysex::group, sysex::k1_machine, memory_byte, number};
  std::vector<uint8_t> dump(header.size() + record.size() + 1, sysex::end);
  std::copy(header.begin(), header.end(), dump.begin());
  std::copy(record.begin(), record.end(), dump.begin() + header_size);
  return dump;
}

std::vector<uint8_t> patch_fetch_result::record() const {
  if (dump.size() < size_t(header_size) + 1) return {};
  return {dump.begin() + header_size, dump.end() - 1};
}

patch_fetch_result fetch_patch(mpu_driver& mpu, machine& m, const k1_slot& slot, uint8_t channel) {
  message_wait wait(mpu, m);
  const dump_ask ask = patch_ask(slot, channel);
  patch_fetch_result result;
  dump_end end{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    end = fetch_dump(wait, ask, result.dump);
    if (end.outcome != receive_outcome::bad_data) break;
  }
  wait.clear_input();
  result.outcome = end.outcome;
  if (end.outcome != receive_outcome::received) result.dump.clear();
  return result;
}

k1_message patch_fetch_report(const patch_fetch_result& result, const k1_slot& slot) {
  if (result.outcome == receive_outcome::bad_data) return {" Bad data: " + k1_slot_text(slot) + "! Not saved", 17};
  receive_result as_bank;
  as_bank.outcome = result.outcome;
  as_bank.memory_byte = slot.memory_byte;
  return receive_report(as_bank);
}

send_result put_patch(mpu_driver& mpu, machine& m, const k1_slot& slot, std::span<const uint8_t> record,
                      uint8_t channel) {
  if (record.size() != one_patch::record_size(slot.number)) {
    throw std::invalid_argument("a record of the wrong kind for " + k1_slot_text(slot));
  }
  send_request request;
  request.bytes = patch_dump(channel, slot.memory_byte, slot.number, record);
  request.block_ends = {request.bytes.size()};
  request.channel = channel;
  return send_bank(mpu, m, request);
}

k1_slot default_audition_slot(bool multi) { return *parse_k1_slot(multi ? "MI:D-8" : "i:D-8"); }

void silence_audition(mpu_driver& mpu, const audition_chord& chord) {
  for (const uint8_t note : chord_notes) {
    put_bytes(mpu, std::array<uint8_t, 3>{uint8_t(note_off | chord.midi_channel), note, 0});
  }
  mpu.mpu_flush_output();
}

void play_audition(mpu_driver& mpu, machine& m, const k1_slot& slot, const audition_chord& chord,
                   const std::function<bool()>& stop) {
  message_wait wait(mpu, m);
  put_bytes(mpu, std::array<uint8_t, 2>{uint8_t(program_change | chord.midi_channel),
                                        one_patch::program_number(slot.number)});
  for (const uint8_t note : chord_notes) {
    put_bytes(mpu, std::array<uint8_t, 3>{uint8_t(note_on | chord.midi_channel), note, chord_velocity});
  }
  mpu.mpu_flush_output();
  const double until = wait.now() + chord.hold_seconds;
  while (wait.now() < until && !(stop && stop())) {
    const double next = std::min(until, wait.now() + stop_check_interval);
    const wait_limits limits{.start_by = next, .end_by = next, .drop_keys = true};
    while (wait.next(limits) != wait_end::timed_out) {
    }
  }
  silence_audition(mpu, chord);
  wait.clear_input();
}

}  // namespace k1
