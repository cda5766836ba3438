/*
 * Changes patch records directly inside the image's bytes. Both setters check their input before
 * the first write, so a refused edit leaves the image as it was, and both finish with a new
 * checksum. That makes a damaged record look sound, so check_record_intact belongs before them.
 * Saving the image is left to the caller.
 */
#include "cli/patch_edits.h"

#include <algorithm>
#include <stdexcept>

#include "cli/command.h"
#include "exchange/bank_file.h"

namespace k1 {
namespace {

// The view stays valid only while image.bytes is not resized. A block number out of range throws
// from at().
std::span<uint8_t> writable_record(bank_image& image, const patch_place& place) {
  const bank_block& block = image.blocks.at(place.block);
  return std::span<uint8_t>(image.bytes).subspan(block.record_offset(place.index), size_t(block.record_size()));
}

// The checksum is the record's last byte, so this comes after every other change to the record.
void put_checksum(std::span<uint8_t> record) { record.back() = patch_record_checksum(record); }

}  // namespace

// An empty name passes and gives a name of ten blanks.
bool is_patch_name(std::string_view name) {
  return name.size() <= size_t(patch_name_length) &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void set_patch_name(bank_image& image, const patch_place& place, std::string_view name) {
  if (!is_patch_name(name)) throw std::invalid_argument("not a patch name");
  const std::span<uint8_t> record = writable_record(image, place);
  // Blanks go in first, or a shorter name would keep the tail of the old one: "PAD" over "STRINGS"
  // would read "PADINGS".
  std::fill_n(record.begin(), patch_name_length, uint8_t(' '));
  std::copy(name.begin(), name.end(), record.begin());
  put_checksum(record);
}

void set_patch_record(bank_image& image, const patch_place& place, std::span<const uint8_t> from) {
  const std::span<uint8_t> record = writable_record(image, place);
  // A longer source would run past this record into the bytes after it.
  if (from.size() != record.size()) throw std::invalid_argument("records of two sizes");
  std::copy(from.begin(), from.end(), record.begin());
  put_checksum(record);
}

void check_record_intact(const bank_image& image, const patch_place& place, const std::string& file,
                         const char* doing) {
  if (!patch_record_checksum_holds(image.record(place.block, place.index))) {
    fail_file(file, place_name(image, place) + " fails its checksum; nothing " + doing);
  }
}

bool is_multi_place(const bank_image& image, const patch_place& place) {
  return image.blocks.at(place.block).bank_start_number == multi_bank;
}

}  // namespace k1
