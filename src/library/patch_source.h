#pragma once
// The patches a bank holds, block by block, as the library takes them in.
// The bank file's bytes are read by the bank layout; a .syx file comes as
// the bank file `import` makes of it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace k1 {

enum class patch_kind { single, multi };

const char* kind_word(patch_kind kind);  // "single" or "multi"

// One bank of 32 patches as a file holds it.
struct patch_block {
  char bank = 'I';  // I i E e M, as the viewer names the banks
  patch_kind kind = patch_kind::single;
  std::vector<std::vector<uint8_t>> records;  // 32, each with its checksum byte
};

// The blocks of a file, or the reason it gives none (then `blocks` is empty).
struct patch_source {
  std::vector<patch_block> blocks;
  std::string refusal;
  bool ok() const { return refusal.empty(); }
};

// From the bytes of a bank file: one block, or three for All Data. A
// record whose checksum is wrong refuses the whole file: it would be
// stored as a patch the K1 rejects.
patch_source blocks_of_bank_file(std::span<const uint8_t> bytes);

// Whether a directory walk takes a file of this name: the extensions a
// bank of patches comes in (.K1, .syx, .mid), in any case.
bool is_patch_file_name(const std::filesystem::path& path);
// A .syx file by its name, in any case: K1 block dumps among other messages.
bool is_syx_file_name(const std::filesystem::path& path);

}  // namespace k1
