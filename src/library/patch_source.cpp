#include "library/patch_source.h"

#include <algorithm>
#include <optional>

#include "exchange/bank_layout.h"
#include "exchange/k1_slot.h"
#include "exchange/midi_file.h"

namespace k1 {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

patch_source refused(std::string why) { return {{}, std::move(why)}; }

}  // namespace

const char* kind_word(patch_kind kind) { return kind == patch_kind::multi ? "multi" : "single"; }

patch_source blocks_of_bank_file(std::span<const uint8_t> bytes) {
  const std::optional<bank_image> image = read_bank_image(bytes);
  if (!image) return refused("not a K1 bank file");
  patch_source source;
  for (size_t b = 0; b < image->blocks.size(); ++b) {
    const bank_block& block = image->blocks[b];
    patch_block out;
    // The inner blocks of All Data carry whatever memory byte the K1 sent;
    // the file's first header names the memory for all three.
    out.bank = bank_letter(image->memory_byte(), block.bank_start_number);
    out.kind = block.bank_start_number == multi_bank ? patch_kind::multi : patch_kind::single;
    for (int i = 0; i < records_per_block; ++i) {
      const std::span<const uint8_t> record = image->record(b, i);
      if (!patch_record_checksum_holds(record)) {
        return refused("patch " + slot_bank_name(image->memory_byte(), block.bank_start_number) + ":" + slot_name(i) +
                       " is damaged (its checksum is wrong)");
      }
      out.records.emplace_back(record.begin(), record.end());
    }
    source.blocks.push_back(std::move(out));
  }
  return source;
}

bool is_patch_file_name(const std::filesystem::path& path) {
  return lower(path.extension().string()) == ".k1" || is_syx_file_name(path) || is_midi_file_name(path.string());
}

bool is_syx_file_name(const std::filesystem::path& path) { return lower(path.extension().string()) == ".syx"; }

}  // namespace k1
