#include "library/patch_source.h"

#include <algorithm>
#include <optional>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "exchange/k1_slot.h"
#include "exchange/midi_file.h"
#include "exchange/one_patch.h"
#include "exchange/one_patch_dump.h"
#include "exchange/syx_scan.h"

namespace k1 {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

patch_source refused(std::string why) { return {{}, {}, std::move(why)}; }

// The block's good records; each damaged one named in `damaged`.
patch_block block_of(uint8_t memory_byte, uint8_t bank_start_number, std::span<const uint8_t> records,
                     std::vector<std::string>& damaged) {
  patch_block out;
  out.bank = k1_bank_name(memory_byte, bank_start_number);
  out.kind = bank_start_number == multi_bank ? patch_kind::multi : patch_kind::single;
  const size_t size = size_t(out.kind == patch_kind::multi ? multi_record_size : single_record_size);
  for (int i = 0; i < records_per_block && size_t(i + 1) * size <= records.size(); ++i) {
    const std::span<const uint8_t> record = records.subspan(size_t(i) * size, size);
    if (!patch_record_checksum_holds(record)) {
      damaged.push_back(out.bank + ":" + slot_name(i));
      continue;
    }
    out.records.push_back({i, {record.begin(), record.end()}});
  }
  return out;
}

// Every System Exclusive message of the bytes, real-time bytes left in
// for the reader of one-patch dumps to pass over.
std::vector<std::span<const uint8_t>> messages_of(std::span<const uint8_t> bytes) {
  std::vector<std::span<const uint8_t>> out;
  size_t start = bytes.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == sysex::start) {
      start = i;
    } else if (bytes[i] == sysex::end && start < i) {
      out.push_back(bytes.subspan(start, i + 1 - start));
      start = bytes.size();
    }
  }
  return out;
}

// A one-patch dump as a block of one record in the bank its slot names.
std::optional<patch_block> block_of_dump(const one_patch_dump& dump, std::vector<std::string>& damaged) {
  const bool multi = dump.slot.is_multi();
  patch_block out;
  out.bank = k1_bank_name(dump.slot.memory_byte, one_patch::bank_start_of(dump.slot.number));
  out.kind = multi ? patch_kind::multi : patch_kind::single;
  const int slot = int(dump.slot.number % one_patch::slots_per_bank);
  if (!dump.checksum_holds) {
    damaged.push_back(out.bank + ":" + slot_name(slot));
    return std::nullopt;
  }
  out.records.push_back({slot, dump.record});
  return out;
}

}  // namespace

const char* kind_word(patch_kind kind) { return kind == patch_kind::multi ? "multi" : "single"; }

std::string k1_bank_name(uint8_t memory_byte, uint8_t bank_start_number) {
  if (bank_start_number == multi_bank) return memory_byte == external_memory ? "ME" : "MI";
  return std::string(1, bank_letter(memory_byte, bank_start_number));
}

std::string memory_of_bank(const std::string& bank) {
  if (bank == "I" || bank == "i" || bank == "MI") return "internal";
  if (bank == "E" || bank == "e" || bank == "ME") return "external";
  return {};
}

patch_source blocks_of_bank_file(std::span<const uint8_t> bytes) {
  const std::optional<bank_image> image = read_bank_image(bytes);
  if (!image) return refused("not a K1 bank file");
  patch_source source;
  for (size_t b = 0; b < image->blocks.size(); ++b) {
    const bank_block& block = image->blocks[b];
    // The inner blocks of All Data carry whatever memory byte the K1 sent;
    // the file's first header names the memory for all three.
    const size_t size = size_t(block.record_size());
    const std::span<const uint8_t> records(image->bytes.data() + block.record_offset(0),
                                           size * size_t(records_per_block));
    source.blocks.push_back(block_of(image->memory_byte(), block.bank_start_number, records, source.damaged));
  }
  return source;
}

patch_source blocks_of_syx_file(std::span<const uint8_t> bytes) {
  const syx_contents contents = scan_syx(bytes);
  patch_source source;
  for (const syx_block& b : contents.blocks) {
    source.blocks.push_back(block_of(b.memory_byte, b.bank_start_number, b.records, source.damaged));
  }
  for (const syx_broken_block& b : contents.broken) {
    source.damaged.push_back("the block dump at byte " + std::to_string(b.offset));
  }
  for (const std::span<const uint8_t> m : messages_of(bytes)) {
    const std::optional<one_patch_dump> dump = read_one_patch_dump(m);
    if (!dump) continue;
    if (std::optional<patch_block> block = block_of_dump(*dump, source.damaged)) source.blocks.push_back(*block);
  }
  if (source.blocks.empty() && source.damaged.empty()) return refused("no K1 block dump or one-patch dump in it");
  return source;
}

bool is_patch_file_name(const std::filesystem::path& path) {
  return lower(path.extension().string()) == ".k1" || is_syx_file_name(path) || is_midi_file_name(path.string());
}

bool is_syx_file_name(const std::filesystem::path& path) { return lower(path.extension().string()) == ".syx"; }

}  // namespace k1
