#pragma once
// Bank bytes with real patch names and right checksums: the emulated K1's
// factory memory laid out as its block dumps and as the bank files the
// program saves from them.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "platform/links/emulated_k1.h"

namespace k1::testing {

// The block dump the K1 sends for one bank: F0 40 ch 21 00 03 mm bb, the
// bank's 32 records, F7.
inline std::vector<uint8_t> factory_block(uint8_t memory, uint8_t bank, uint8_t channel = 0x00) {
  const std::vector<uint8_t> all = factory_memory(memory);
  // A bank start number is the number of its first patch.
  const size_t first = k1_memory::record_offset(bank);
  const size_t length = k1_memory::records_per_bank * k1_memory::record_size(bank);
  const uint8_t header[] = {0xF0, 0x40, channel, 0x21, 0x00, 0x03, memory, bank};
  std::vector<uint8_t> out;
  out.reserve(sizeof header + length + 1);
  out.insert(out.end(), std::begin(header), std::end(header));
  out.insert(out.end(), all.begin() + std::ptrdiff_t(first), all.begin() + std::ptrdiff_t(first + length));
  out.push_back(0xF7);
  return out;
}

// A Single or Multi bank file as a receive saves it.
inline std::vector<uint8_t> factory_bank_file(uint8_t memory, uint8_t bank) {
  std::vector<uint8_t> out = factory_block(memory, bank);
  out.push_back(0x00);
  return out;
}

// An All Data bank file as a receive saves it.
inline std::vector<uint8_t> factory_all_data_file(uint8_t memory) {
  std::vector<uint8_t> out;
  for (const uint8_t bank : {first_single_bank, second_single_bank, multi_bank}) {
    const std::vector<uint8_t> block = factory_block(memory, bank);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.push_back(0x20);
  return out;
}

// Every kind of bank file a receive saves, named for a failure line:
// Single I, i, E and e, Multi of each memory, All Data of each memory.
struct named_bank_file {
  std::string what;
  std::vector<uint8_t> bank;
};
inline std::vector<named_bank_file> every_factory_bank_file() {
  return {{"Single I", factory_bank_file(0, 0x00)}, {"Single i", factory_bank_file(0, 0x20)},
          {"Single E", factory_bank_file(1, 0x00)}, {"Single e", factory_bank_file(1, 0x20)},
          {"Multi", factory_bank_file(0, 0x40)},    {"Multi external", factory_bank_file(1, 0x40)},
          {"All Data", factory_all_data_file(0)},   {"All Data external", factory_all_data_file(1)}};
}

// The parts one after the other.
inline std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Offset of record `index` of block `block` in a bank file of those layouts.
inline size_t record_offset_in_file(int block, int index, int record_size) {
  return size_t(block) * size_t(single_block_bytes) + size_t(header_size) + size_t(index) * size_t(record_size);
}

}  // namespace k1::testing
