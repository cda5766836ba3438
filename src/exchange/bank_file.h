#pragma once
// The layout of the .K1 bank files: the K1's own block dump messages as
// they travel on the wire, a header written by the program and one
// trailing byte. The kinds of bank are in exchange/bank_kinds.h.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace k1 {

constexpr int single_record_size = 88;
constexpr int multi_record_size = 76;
constexpr int records_per_block = 32;
constexpr int header_size = 8;
constexpr int patch_name_length = 10;

// Lengths of full blocks: the message from F0 to F7, and the file.
constexpr int single_block_bytes = header_size + records_per_block * single_record_size + 1;  // 2825
constexpr int multi_block_bytes = header_size + records_per_block * multi_record_size + 1;    // 2441
constexpr int single_file_length = single_block_bytes + 1;                                    // 2826
constexpr int multi_file_length = multi_block_bytes + 1;                                      // 2442
constexpr int all_data_file_length = 2 * single_block_bytes + multi_block_bytes + 1;          // 8092
constexpr int all_data_threshold = 8000;  // longer files are All Data banks

// Offsets inside an All Data file.
constexpr int second_block_offset = single_block_bytes;     // 2825
constexpr int third_block_offset = 2 * single_block_bytes;  // 5650

constexpr uint8_t internal_memory = 0x00;
constexpr uint8_t external_memory = 0x01;
constexpr uint8_t first_single_bank = 0x00;
constexpr uint8_t second_single_bank = 0x20;
constexpr uint8_t multi_bank = 0x40;

// Length of the full block message for a bank start number.
constexpr int full_block_bytes(int bank_start_number) {
  return bank_start_number == multi_bank ? multi_block_bytes : single_block_bytes;
}

}  // namespace k1
