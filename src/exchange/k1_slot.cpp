#include "exchange/k1_slot.h"

#include <array>

#include "exchange/bank_layout.h"
#include "exchange/one_patch.h"

namespace k1 {
namespace {

struct slot_bank {
  std::string_view prefix;
  uint8_t memory_byte;
  uint8_t first_number;
};

constexpr std::array<slot_bank, 6> slot_banks = {{
    {.prefix = "I:", .memory_byte = internal_memory, .first_number = 0},
    {.prefix = "i:", .memory_byte = internal_memory, .first_number = one_patch::slots_per_bank},
    {.prefix = "E:", .memory_byte = external_memory, .first_number = 0},
    {.prefix = "e:", .memory_byte = external_memory, .first_number = one_patch::slots_per_bank},
    {.prefix = "MI:", .memory_byte = internal_memory, .first_number = one_patch::first_multi_slot},
    {.prefix = "ME:", .memory_byte = external_memory, .first_number = one_patch::first_multi_slot},
}};

}  // namespace

bool k1_slot::is_multi() const { return one_patch::is_multi_slot(number); }

std::optional<k1_slot> parse_k1_slot(std::string_view text) {
  for (const slot_bank& b : slot_banks) {
    if (!text.starts_with(b.prefix)) continue;
    const std::optional<int> index = slot_index(text.substr(b.prefix.size()));
    if (!index) return std::nullopt;
    return k1_slot{b.memory_byte, uint8_t(b.first_number + *index)};
  }
  return std::nullopt;
}

std::string k1_slot_text(const k1_slot& slot) {
  const uint8_t first = uint8_t(slot.number - slot.number % one_patch::slots_per_bank);
  for (const slot_bank& b : slot_banks) {
    if (b.memory_byte == slot.memory_byte && b.first_number == first) {
      return std::string(b.prefix) + slot_name(slot.number - first);
    }
  }
  return "?";
}

std::string slot_bank_name(uint8_t memory_byte, uint8_t bank_start_number) {
  if (bank_start_number != multi_bank) return std::string(1, bank_letter(memory_byte, bank_start_number));
  return memory_byte == internal_memory ? "MI" : "ME";
}

}  // namespace k1
