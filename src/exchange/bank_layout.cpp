#include "exchange/bank_layout.h"

#include <array>
#include <numeric>

#include "exchange/bank_kinds.h"
#include "exchange/k1_messages.h"

namespace k1 {
namespace {

constexpr std::array<uint8_t, 3> all_data_banks = {first_single_bank, second_single_bank, multi_bank};

bool is_memory_byte(uint8_t byte) { return byte == internal_memory || byte == external_memory; }
bool is_bank_start(uint8_t byte) {
  return byte == first_single_bank || byte == second_single_bank || byte == multi_bank;
}

// The bytes up to the last block's F7 with real-time bytes left out (the
// wire may have mixed them in; they are no part of any message), then
// whatever follows unchanged.
std::vector<uint8_t> without_real_time(std::span<const uint8_t> file) {
  // Ends one past the last F7, or at 0 when there is none, and then nothing is dropped. A trailing
  // byte of F8 or above thus survives.
  size_t last_end = file.size();
  while (last_end > 0 && file[last_end - 1] != sysex::end) --last_end;
  std::vector<uint8_t> out;
  out.reserve(file.size());
  for (size_t i = 0; i < file.size(); ++i) {
    if (i < last_end && sysex::is_real_time(file[i])) continue;
    out.push_back(file[i]);
  }
  return out;
}

// A block dump of `bank` at `offset`: F0 40 ch 21 00 03 mm bb, 32 records
// of data bytes, F7.
std::optional<bank_block> block_at(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + header_size > bytes.size()) return std::nullopt;
  const uint8_t* h = bytes.data() + offset;
  if (h[0] != sysex::start || h[1] != sysex::kawai || h[3] != sysex::function_block_dump || h[4] != sysex::group ||
      h[5] != sysex::k1_machine || !is_bank_start(h[7])) {
    return std::nullopt;
  }
  bank_block block{offset, h[2], h[6], h[7]};
  if (offset + block.length() > bytes.size()) return std::nullopt;
  const size_t end = offset + block.length() - 1;
  for (size_t i = offset + header_size; i < end; ++i) {
    if (bytes[i] > 0x7F) return std::nullopt;
  }
  if (bytes[end] != sysex::end) return std::nullopt;
  return block;
}

}  // namespace

uint8_t patch_record_checksum(std::span<const uint8_t> record) {
  if (record.empty()) return 0;
  // Example: 10 and 20 before the last byte give 30 + 165 = 195, and 195 AND 127 is 67.
  const unsigned sum = std::accumulate(record.begin(), record.end() - 1, 0u);
  return uint8_t((sum + 0xA5u) & 0x7Fu);
}

bool patch_record_checksum_holds(std::span<const uint8_t> record) {
  return !record.empty() && record.back() == patch_record_checksum(record);
}

std::span<const uint8_t> bank_image::record(size_t block, int index) const {
  const bank_block& b = blocks.at(block);
  // A block number out of range throws, but index is not checked and must be 0 to 31. The span
  // points into bytes and is valid only as long as they are.
  return std::span<const uint8_t>(bytes).subspan(b.record_offset(index), size_t(b.record_size()));
}

std::string bank_image::patch_name(size_t block, int index) const {
  const std::span<const uint8_t> r = record(block, index);
  return std::string(r.begin(), r.begin() + patch_name_length);
}

std::optional<bank_image> read_bank_image(std::span<const uint8_t> file) {
  bank_image image{without_real_time(file), {}};
  const std::optional<bank_block> first = block_at(image.bytes, 0);
  if (!first || first->channel != 0x00 || !is_memory_byte(first->memory_byte)) return std::nullopt;
  image.blocks.push_back(*first);

  size_t next = first->length();
  if (first->bank_start_number == first_single_bank) {
    // A first Single bank followed by more is the start of All Data; its
    // inner headers are stored as the K1 sent them and not checked.
    const std::optional<bank_block> second = block_at(image.bytes, next);
    if (second) {
      const std::optional<bank_block> third = block_at(image.bytes, next + second->length());
      if (second->bank_start_number != all_data_banks[1] || !third || third->bank_start_number != all_data_banks[2]) {
        return std::nullopt;
      }
      image.blocks.push_back(*second);
      image.blocks.push_back(*third);
      next = third->offset + third->length();
    }
  }
  if (image.bytes.size() > next + 1) return std::nullopt;
  return image;
}

char bank_letter(uint8_t memory_byte, uint8_t bank_start_number) {
  // A memory byte other than 00 is taken for the card.
  const uint8_t memory = memory_byte == internal_memory ? internal_memory : external_memory;
  const uint8_t bank = bank_start_number == second_single_bank || bank_start_number == multi_bank ? bank_start_number
                                                                                                  : first_single_bank;
  return kind_named_by_header(memory, bank, false)->letter;
}

std::string slot_name(int index) { return std::string{char('A' + index / 8), '-', char('1' + index % 8)}; }

std::optional<int> slot_index(std::string_view name) {
  if (name.size() != 3 || name[1] != '-') return std::nullopt;
  if (name[0] < 'A' || name[0] > 'D' || name[2] < '1' || name[2] > '8') return std::nullopt;
  return (name[0] - 'A') * 8 + (name[2] - '1');
}

}  // namespace k1
