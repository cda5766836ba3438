/*
 * Puts the kind and memory of a bank image into words, with the full description built on
 * memory_word. All Data is tested first, because the first block's start number tells Multi from
 * Single only in a bank that is not All Data.
 */
#include "cli/bank_description.h"

#include "cli/slot_argument.h"
#include "exchange/bank_file.h"

namespace k1 {

std::string bank_kind_word(const bank_image& image) {
  if (image.all_data()) return "all-data";
  return image.blocks.front().bank_start_number == multi_bank ? "multi" : "single";
}

std::string memory_word(const bank_image& image) {
  return image.memory_byte() == external_memory ? "external" : "internal";
}

std::string bank_description(const bank_image& image) {
  const std::string memory = ", " + memory_word(image) + " memory";
  if (image.all_data()) {
    std::string letters;
    for (size_t b = 0; b < image.blocks.size(); ++b) {
      // The separator goes before each letter but the first, so no comma is left at the end.
      if (b > 0) letters += ", ";
      letters += block_letter(image, b);
    }
    return "All Data" + memory + " (banks " + letters + ")";
  }
  if (image.blocks.front().bank_start_number == multi_bank) return "Multi bank" + memory;
  return std::string("Single bank ") + block_letter(image, 0) + memory;
}

}  // namespace k1
