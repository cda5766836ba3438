#pragma once
// The patches a file holds, block by block, as the library takes them in:
// a bank file's by the bank layout, a .syx file's from its K1 block dumps
// (of either memory, up to both memories' six) and its one-patch dumps.
// A damaged record is left out and named; the rest are taken.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace k1 {

enum class patch_kind { single, multi };

const char* kind_word(patch_kind kind);  // "single" or "multi"

// A record and its slot in its bank, 0 to 31 (D-8).
struct patch_record {
  int slot = 0;
  std::vector<uint8_t> bytes;  // checksum byte last
};

// The patches of one bank of the K1 a file holds.
struct patch_block {
  std::string bank = "I";  // I i E e for the Single banks, MI ME for the Multi banks
  patch_kind kind = patch_kind::single;
  std::vector<patch_record> records;
};

// The blocks of a file, what it left out, or the reason it gives nothing
// (then `blocks` is empty).
struct patch_source {
  std::vector<patch_block> blocks;
  std::vector<std::string> damaged;  // I:A-7, a block dump at byte N, ...
  std::string refusal;
  bool ok() const { return refusal.empty(); }
};

// The K1's name of a bank: I i E e, MI or ME.
std::string k1_bank_name(uint8_t memory_byte, uint8_t bank_start_number);
// Whether a place's bank is of the internal memory or of the card; empty
// for the M of an older catalogue, which did not know.
std::string memory_of_bank(const std::string& bank);

// From the bytes of a bank file: one block, or three for All Data.
patch_source blocks_of_bank_file(std::span<const uint8_t> bytes);
// From the bytes of a .syx file.
patch_source blocks_of_syx_file(std::span<const uint8_t> bytes);

// Whether a directory walk takes a file of this name: the extensions a
// bank of patches comes in (.K1, .syx, .mid), in any case.
bool is_patch_file_name(const std::filesystem::path& path);
// A .syx file by its name, in any case: K1 block dumps among other messages.
bool is_syx_file_name(const std::filesystem::path& path);

}  // namespace k1
