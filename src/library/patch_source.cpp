#include "library/patch_source.h"

#include <algorithm>
#include <optional>

#include "exchange/bank_layout.h"
#include "exchange/syx_import.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"

namespace k1 {
namespace {

// A bank file with real-time bytes mixed in is longer than its blocks, but
// not by much; anything past this is no bank and is never read whole.
constexpr uint64_t longest_bank_file = 64 * 1024;
// A .syx capture may hold many other messages around the K1's dumps.
constexpr uint64_t longest_syx_file = uint64_t(16) << 20;
constexpr int file_number = 1;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

patch_source refused(std::string why) { return {{}, std::move(why)}; }

bool is_syx_name(const std::filesystem::path& path) { return lower(path.extension().string()) == ".syx"; }

// As `import` reads a .syx file: the K1 block dumps in it, one bank or the
// three of All Data, else what was found.
patch_source blocks_of_syx_file(std::span<const uint8_t> bytes) {
  const syx_import bank = bank_file_from_syx(bytes);
  if (bank.bank_file.empty()) return refused(bank.problem);
  return blocks_of_bank_file(bank.bank_file);
}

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
        return refused("patch " + std::string(1, out.bank) + " " + slot_name(i) + " is damaged (its checksum is wrong)");
      }
      out.records.emplace_back(record.begin(), record.end());
    }
    source.blocks.push_back(std::move(out));
  }
  return source;
}

patch_source blocks_of_file(const std::filesystem::path& path) {
  // Through the program's own file layer: a FIFO or a device named like a
  // bank file is refused without blocking, a directory fails as one.
  file_system files(path.parent_path());
  try {
    const bool syx = is_syx_name(path);
    files.open_input(file_number, file_name::from_disk(path.string()));
    const uint64_t length = files.length(file_number);
    if (length > (syx ? longest_syx_file : longest_bank_file)) {
      files.close(file_number);
      return refused(syx ? "too long for a K1 file" : "not a K1 bank file");
    }
    const std::vector<uint8_t> bytes = files.read_at(file_number, 1, size_t(length));
    files.close(file_number);
    return syx ? blocks_of_syx_file(bytes) : blocks_of_bank_file(bytes);
  } catch (const dos_error& e) {
    files.close_all();
    return refused("cannot be read (" + dos_error_text(e.number()) + ")");
  }
}

bool is_patch_file_name(const std::filesystem::path& path) {
  return lower(path.extension().string()) == ".k1" || is_syx_name(path);
}

}  // namespace k1
