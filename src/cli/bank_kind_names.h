#pragma once
// The eight banks of the receive menu as the command line names them, and
// which of them the target menus offer for a bank file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank_layout.h"

namespace k1 {

struct bank_kind_name {
  std::string_view name;
  uint8_t memory_byte;
  uint8_t bank_start_number;  // 00 for All Data, whose three banks go together
  bool all_data;
};

inline constexpr std::array<bank_kind_name, 8> bank_kind_names = {{
    {"single-I", internal_memory, first_single_bank, false},
    {"single-i", internal_memory, second_single_bank, false},
    {"single-E", external_memory, first_single_bank, false},
    {"single-e", external_memory, second_single_bank, false},
    {"multi", internal_memory, multi_bank, false},
    {"multi-external", external_memory, multi_bank, false},
    {"all", internal_memory, first_single_bank, true},
    {"all-external", external_memory, first_single_bank, true},
}};

// The kind `name` names exactly (case counts: single-I is not single-i),
// or null.
const bank_kind_name* find_bank_kind(std::string_view name);

// The targets a bank file is offered, as its target menu offers them: the
// four Single banks for a Single bank, the two Multi banks for a Multi
// bank, the two memories for All Data.
std::vector<const bank_kind_name*> targets_for(const bank_image& bank);
// The one among them the file's header names.
const bank_kind_name& target_named_by_header(const bank_image& bank);

// "a, b or c", for messages.
std::string names_listed(const std::vector<const bank_kind_name*>& kinds);

}  // namespace k1
