#pragma once
// A bank file read as what it must be before any of it goes to the K1:
// one block dump (Single or Multi) or the three blocks of All Data, then
// at most one trailing byte. Everything else is not a bank.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank_file.h"

namespace k1 {

// The last byte of a patch record: (sum of its other bytes + 0xA5) AND 0x7F,
// the rule by which the K1 refuses a damaged record.
uint8_t patch_record_checksum(std::span<const uint8_t> record);
bool patch_record_checksum_holds(std::span<const uint8_t> record);

// One block dump inside the bank bytes.
struct bank_block {
  size_t offset = 0;  // of its F0
  uint8_t channel = 0;
  uint8_t memory_byte = 0;
  uint8_t bank_start_number = 0;

  int record_size() const { return bank_start_number == multi_bank ? multi_record_size : single_record_size; }
  size_t length() const { return size_t(full_block_bytes(bank_start_number)); }
  // Offset of record `index` (0 to 31) in the bank bytes.
  size_t record_offset(int index) const { return offset + header_size + size_t(index) * size_t(record_size()); }
};

// The bank a file holds, with the bytes that may go out: the file as it
// stands, less any real-time bytes inside its blocks.
struct bank_image {
  std::vector<uint8_t> bytes;
  std::vector<bank_block> blocks;  // one, or three for All Data

  bool all_data() const { return blocks.size() == 3; }
  uint8_t memory_byte() const { return blocks.front().memory_byte; }
  // Bytes after the last block's F7: none or the one trailing byte.
  size_t trailing_bytes() const { return bytes.size() - (blocks.back().offset + blocks.back().length()); }

  std::span<const uint8_t> record(size_t block, int index) const;
  // The patch name, the record's first 10 bytes as they stand.
  std::string patch_name(size_t block, int index) const;
};

// The bank the bytes hold, or nothing when they are not exactly one bank.
std::optional<bank_image> read_bank_image(std::span<const uint8_t> file);

// How a bank is named on screen: 'I' / 'i' for the internal Single banks,
// 'E' / 'e' for the external ones, 'M' for a Multi bank.
char bank_letter(uint8_t memory_byte, uint8_t bank_start_number);

// A patch's place in a block as the viewer shows it: "A-1" .. "D-8",
// column A holding records 0 to 7.
std::string slot_name(int index);
// The record index of "A-1" .. "D-8", or nothing for another text.
std::optional<int> slot_index(std::string_view name);

}  // namespace k1
