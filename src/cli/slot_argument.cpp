#include "cli/slot_argument.h"

#include <algorithm>

#include "cli/command.h"
#include "exchange/bank_kinds.h"

namespace k1 {
namespace {

bool is_bank_letter(char c) {
  return c != '\0' &&
         std::any_of(bank_kinds.begin(), bank_kinds.end(), [c](const bank_kind& k) { return k.letter == c; });
}

std::string letters_of(const bank_image& image) {
  std::string out;
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    if (!out.empty()) out += ", ";
    out += block_letter(image, b);
  }
  return out;
}

}  // namespace

std::optional<slot_argument> parse_slot(std::string_view text) {
  slot_argument slot;
  if (text.size() > 2 && text[1] == ':') {
    if (!is_bank_letter(text[0])) return std::nullopt;
    slot.bank = text[0];
    text.remove_prefix(2);
  }
  const std::optional<int> index = slot_index(text);
  if (!index) return std::nullopt;
  slot.index = *index;
  return slot;
}

slot_argument slot_from_argument(const std::string& text) {
  const std::optional<slot_argument> slot = parse_slot(text);
  if (!slot) {
    fail_usage("\"" + text + "\" is no slot: [B:]L-N, B one of I i E e M, L A to D, N 1 to 8 (I:A-1, B-4)");
  }
  return *slot;
}

char block_letter(const bank_image& image, size_t block) {
  // The file's header names the memory for all three blocks of All Data.
  return bank_letter(image.memory_byte(), image.blocks.at(block).bank_start_number);
}

std::string place_name(const bank_image& image, const patch_place& place) {
  return std::string(1, block_letter(image, place.block)) + ":" + slot_name(place.index);
}

patch_place place_of(const bank_image& image, const slot_argument& slot, const std::string& file) {
  if (!slot.bank) {
    if (image.all_data()) {
      fail_usage(file + ": an All Data bank: the slot needs its bank (" + letters_of(image) + "), as in " +
                 block_letter(image, 0) + ":" + slot_name(slot.index));
    }
    return {0, slot.index};
  }
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    if (block_letter(image, b) == *slot.bank) return {b, slot.index};
  }
  fail_usage(file + ": holds bank" + (image.all_data() ? "s " : " ") + letters_of(image) + ", not " + *slot.bank);
}

}  // namespace k1
