#pragma once
// Bank files as the K1 would accept them, for command-line sends.
#include <cstdint>
#include <string>
#include <vector>

namespace k1::testing {

// One block dump F0 40 00 21 00 03 mm bb, 32 records, F7; every record
// named and closed by its checksum, or by a wrong one when asked.
inline std::vector<uint8_t> block_dump(uint8_t memory, uint8_t bank, bool bad_checksum = false) {
  const int record_size = bank == 0x40 ? 76 : 88;
  std::vector<uint8_t> bytes = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank};
  for (int r = 0; r < 32; ++r) {
    std::vector<uint8_t> record;
    const std::string name = "PATCH " + std::to_string(bank + r) + "        ";
    for (int i = 0; i < 10; ++i) record.push_back(uint8_t(name[size_t(i)]));
    while (int(record.size()) < record_size - 1) record.push_back(uint8_t((record.size() * 7 + size_t(r)) & 0x7F));
    unsigned sum = 0xA5;
    for (uint8_t b : record) sum += b;
    uint8_t checksum = uint8_t(sum & 0x7F);
    if (bad_checksum && r == 0) checksum = uint8_t((checksum + 1) & 0x7F);
    record.push_back(checksum);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.push_back(0xF7);
  return bytes;
}

// A Single or Multi bank file: the block and its trailing byte.
inline std::vector<uint8_t> bank_file(uint8_t memory, uint8_t bank, bool bad_checksum = false) {
  std::vector<uint8_t> bytes = block_dump(memory, bank, bad_checksum);
  bytes.push_back(0x00);
  return bytes;
}

// An All Data file: both Single banks and the Multi bank, then the
// trailing byte (8092 bytes). `bad_block` 1 to 3 spoils that block's
// first checksum.
inline std::vector<uint8_t> all_data_file(uint8_t memory, int bad_block = 0) {
  std::vector<uint8_t> bytes;
  int block_number = 1;
  for (uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) {
    const std::vector<uint8_t> block = block_dump(memory, bank, bad_block == block_number++);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  bytes.push_back(0x00);
  return bytes;
}

}  // namespace k1::testing
