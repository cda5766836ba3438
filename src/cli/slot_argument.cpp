#include "cli/slot_argument.h"

#include <algorithm>

#include "cli/command.h"
#include "exchange/bank_kinds.h"
#include "exchange/k1_slot.h"

namespace k1 {
namespace {

bool is_bank_name(std::string_view name) {
  if (name == "M" || name == "MI" || name == "ME") return true;
  return name.size() == 1 && std::any_of(bank_kinds.begin(), bank_kinds.end(),
                                         [&](const bank_kind& k) { return k.letter != '\0' && k.letter == name[0]; });
}

std::string names_of(const bank_image& image) {
  std::string out;
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    if (!out.empty()) out += ", ";
    out += block_name(image, b);
  }
  return out;
}

// The file's M is its one Multi bank, in whichever memory its header names.
bool names_block(const bank_image& image, size_t block, std::string_view name) {
  if (name == "M") return image.blocks.at(block).bank_start_number == multi_bank;
  return block_name(image, block) == name;
}

}  // namespace

std::optional<slot_argument> parse_slot(std::string_view text) {
  slot_argument slot;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    if (!is_bank_name(text.substr(0, colon))) return std::nullopt;
    slot.bank = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  const std::optional<int> index = slot_index(text);
  if (!index) return std::nullopt;
  slot.index = *index;
  return slot;
}

slot_argument slot_from_argument(const std::string& text) {
  const std::optional<slot_argument> slot = parse_slot(text);
  if (!slot) {
    fail_usage("\"" + text + "\" is no slot: [B:]L-N, B one of I i E e MI ME (or M), L A to D, N 1 to 8 (I:A-1, B-4)");
  }
  return *slot;
}

// at() throws for a block number the file does not hold.
char block_letter(const bank_image& image, size_t block) {
  // The file's header names the memory for all three blocks of All Data.
  return bank_letter(image.memory_byte(), image.blocks.at(block).bank_start_number);
}

std::string block_name(const bank_image& image, size_t block) {
  return slot_bank_name(image.memory_byte(), image.blocks.at(block).bank_start_number);
}

std::string place_name(const bank_image& image, const patch_place& place) {
  return block_name(image, place.block) + ":" + slot_name(place.index);
}

patch_place place_of(const bank_image& image, const slot_argument& slot, const std::string& file) {
  if (!slot.bank) {
    if (image.all_data()) {
      fail_usage(file + ": an All Data bank: the slot needs its bank (" + names_of(image) + "), as in " +
                 place_name(image, {0, slot.index}));
    }
    return {0, slot.index};
  }
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    if (names_block(image, b, *slot.bank)) return {b, slot.index};
  }
  fail_usage(file + ": holds bank" + (image.all_data() ? "s " : " ") + names_of(image) + ", not " + *slot.bank);
}

}  // namespace k1
