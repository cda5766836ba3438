#pragma once
// A slot of the K1 itself, as a user names it: I:A-1, i:A-1, E:A-1, e:A-1
// for the Single banks of the internal memory and of the card, MI:A-1 and
// ME:A-1 for their Multi banks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k1 {

struct k1_slot {
  uint8_t memory_byte = 0;  // internal_memory or external_memory
  uint8_t number = 0;       // 0-95, as the one-patch messages count

  bool is_multi() const;
  bool operator==(const k1_slot&) const = default;
};

// Nothing for any other text: case counts, as the K1's bank letters do.
std::optional<k1_slot> parse_k1_slot(std::string_view text);
std::string k1_slot_text(const k1_slot& slot);

// How a bank of a file or a dump is written before a slot, as the K1's own
// slots are: "I", "i", "E", "e", "MI" or "ME" (a memory byte other than 00
// is the card's).
std::string slot_bank_name(uint8_t memory_byte, uint8_t bank_start_number);

}  // namespace k1
