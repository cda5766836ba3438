#pragma once
// What the K1 says about one patch, in one place: the request and the
// dump of a single slot, how slots are numbered and how a program change
// picks one. These come from the K1's public MIDI implementation, not
// from a K1 on the bench: a report from real hardware changes this file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "exchange/bank_file.h"

namespace k1 {

namespace one_patch {
// F0 40 0n 00 00 03 mm pp F7 asks for slot pp of memory mm.
constexpr uint8_t function_request = 0x00;
// F0 40 0n 20 00 03 mm pp, the record, F7: the answer, and a write when
// it goes the other way (answered as a block is: 40, 41, 42, 43).
constexpr uint8_t function_dump = 0x20;
constexpr size_t request_bytes = 9;

// Slot numbers within one memory: 0-31 the bank I (E on the card), 32-63
// the bank i (e), 64-95 the Multi bank; within a bank, A-1..A-8 are 0..7,
// B-1 is 8 and D-8 is 31, the order of the records in a block.
constexpr uint8_t slots_per_bank = 32;
constexpr uint8_t first_multi_slot = 64;
constexpr uint8_t slots_per_memory = 96;

constexpr bool is_multi_slot(uint8_t number) { return number >= first_multi_slot; }
constexpr size_t record_size(uint8_t number) {
  return size_t(is_multi_slot(number) ? multi_record_size : single_record_size);
}
// F0, six header bytes, the slot, the record, F7: 97 or 85 bytes.
constexpr size_t dump_bytes(uint8_t number) { return size_t(header_size) + record_size(number) + 1; }
// The block dump whose records hold the slot.
constexpr uint8_t bank_start_of(uint8_t number) {
  return number < slots_per_bank ? first_single_bank : number < first_multi_slot ? second_single_bank : multi_bank;
}

// The K1 has no edit buffer: a program change picks a slot of the
// internal memory, its number the slot's (with RCV PGM on).
constexpr uint8_t program_number(uint8_t number) { return number; }
}  // namespace one_patch

inline std::array<uint8_t, one_patch::request_bytes> patch_request(uint8_t channel, uint8_t memory_byte,
                                                                   uint8_t number) {
  return {0xF0, 0x40, channel, one_patch::function_request, 0x00, 0x03, memory_byte, number, 0xF7};
}

// The one-patch dump that writes `record` (its checksum as it stands)
// into slot `number` of `memory_byte`.
std::vector<uint8_t> patch_dump(uint8_t channel, uint8_t memory_byte, uint8_t number, std::span<const uint8_t> record);

}  // namespace k1
