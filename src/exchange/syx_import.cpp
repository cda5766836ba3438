#include "exchange/syx_import.h"

#include <algorithm>
#include <array>
#include <optional>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "exchange/k1_slot.h"

namespace k1 {
namespace {

constexpr uint8_t single_trailing_byte = 0x00;
constexpr uint8_t all_data_trailing_byte = 0x20;
constexpr std::array<uint8_t, 3> all_data_order = {first_single_bank, second_single_bank, multi_bank};

// How a block is named in a message: the viewer's letter, and for a Multi
// bank, which has one letter for both, the memory too.
std::string block_name(uint8_t memory_byte, uint8_t bank_start_number) {
  std::string name(1, bank_letter(memory_byte, bank_start_number));
  if (bank_start_number == multi_bank && memory_byte == external_memory) name += " (external)";
  return name;
}

std::string at_byte(size_t offset) { return "at byte " + std::to_string(offset); }

std::string broken_text(const syx_broken_block& b) {
  const std::string what = "the " + block_name(b.memory_byte, b.bank_start_number) + " block dump " + at_byte(b.offset);
  switch (b.why) {
    case syx_break::wrong_length:
      return what + " is " + std::to_string(b.length) + " bytes long, not " +
             std::to_string(full_block_bytes(b.bank_start_number));
    case syx_break::broken_off: {
      static constexpr char hex[] = "0123456789ABCDEF";
      const std::string byte{hex[b.break_byte >> 4], hex[b.break_byte & 0x0F]};
      return what + " is broken off by byte " + byte + " " + at_byte(b.break_at);
    }
    case syx_break::unended: break;
  }
  return what + " has no end: the file ends inside it";
}

int record_size_of(uint8_t bank_start_number) {
  return bank_start_number == multi_bank ? multi_record_size : single_record_size;
}

// The first record whose checksum fails, as "i:B-4 in the block dump at byte N"
// (MI:B-4 for a Multi).
std::optional<std::string> failing_record(const syx_block& block) {
  const size_t size = size_t(record_size_of(block.bank_start_number));
  for (int i = 0; i < records_per_block; ++i) {
    const std::span<const uint8_t> record(block.records.data() + size_t(i) * size, size);
    if (!patch_record_checksum_holds(record)) {
      return slot_bank_name(block.memory_byte, block.bank_start_number) + ":" + slot_name(i) + " in the block dump " +
             at_byte(block.offset) + " fails its checksum";
    }
  }
  return std::nullopt;
}

// Called only with two or more blocks, so the plural always fits.
std::string found_text(const std::vector<syx_block>& blocks) {
  std::string names;
  for (const syx_block& b : blocks) {
    if (!names.empty()) names += ", ";
    names += block_name(b.memory_byte, b.bank_start_number);
  }
  return "found " + std::to_string(blocks.size()) + " K1 block dumps (" + names +
         "); a bank is one block, or I, i and M of one memory";
}

void append_block(std::vector<uint8_t>& out, uint8_t memory_byte, const syx_block& block) {
  const std::array<uint8_t, header_size> header = {
      sysex::start, sysex::kawai,      0x00,        sysex::function_block_dump,
      sysex::group, sysex::k1_machine, memory_byte, block.bank_start_number};
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), block.records.begin(), block.records.end());
  out.push_back(sysex::end);
}

// The three blocks as All Data, in bank order, or nothing when they are
// not I, i and M of one memory.
std::optional<std::array<const syx_block*, 3>> all_data_blocks(const std::vector<syx_block>& blocks) {
  // With exactly three blocks and three different banks to find, a duplicate always leaves one
  // bank missing: I, I, M fails at i.
  if (blocks.size() != all_data_order.size()) return std::nullopt;
  std::array<const syx_block*, 3> ordered{};
  for (size_t i = 0; i < all_data_order.size(); ++i) {
    const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const syx_block& b) {
      return b.bank_start_number == all_data_order[i] && b.memory_byte == blocks.front().memory_byte;
    });
    if (it == blocks.end()) return std::nullopt;
    // Points into the caller's vector, which must stay unchanged while the result is in use.
    ordered[i] = &*it;
  }
  return ordered;
}

}  // namespace

syx_import bank_file_from_blocks(const syx_contents& contents) {
  syx_import result;
  // One broken block refuses the whole file, even beside whole ones, and only the first is named.
  if (!contents.broken.empty()) {
    result.problem = broken_text(contents.broken.front());
    return result;
  }
  for (const syx_block& block : contents.blocks) {
    if (const std::optional<std::string> failing = failing_record(block)) {
      result.problem = *failing;
      return result;
    }
  }
  const std::vector<syx_block>& blocks = contents.blocks;
  if (blocks.empty()) {
    result.problem = "no K1 block dump in it";
    if (contents.other_messages > 0) {
      result.problem += " (" + std::to_string(contents.other_messages) + " other System Exclusive message" +
                        (contents.other_messages == 1 ? "" : "s") + ")";
    }
    return result;
  }
  if (blocks.size() == 1) {
    append_block(result.bank_file, blocks.front().memory_byte, blocks.front());
    result.bank_file.push_back(single_trailing_byte);
    return result;
  }
  const std::optional<std::array<const syx_block*, 3>> all_data = all_data_blocks(blocks);
  if (!all_data) {
    result.problem = found_text(blocks);
    return result;
  }
  // The first block's memory byte serves all three, since all_data_blocks accepts only blocks that
  // share it.
  for (const syx_block* block : *all_data) append_block(result.bank_file, blocks.front().memory_byte, *block);
  result.bank_file.push_back(all_data_trailing_byte);
  return result;
}

syx_import bank_file_from_syx(std::span<const uint8_t> file) { return bank_file_from_blocks(scan_syx(file)); }

}  // namespace k1
