#include "cli/bank_kind_names.h"

#include <stdexcept>

namespace k1 {
namespace {

bank_family family_of(const bank_image& bank) {
  if (bank.all_data()) return bank_family::all_data;
  return bank.blocks.front().bank_start_number == multi_bank ? bank_family::multi : bank_family::single;
}

}  // namespace

std::vector<const bank_kind*> command_line_kinds() {
  std::vector<const bank_kind*> kinds;
  for (const bank_family f : {bank_family::single, bank_family::multi, bank_family::all_data}) {
    const std::vector<const bank_kind*> of_family = kinds_of(f);
    kinds.insert(kinds.end(), of_family.begin(), of_family.end());
  }
  return kinds;
}

const bank_kind* find_bank_kind(std::string_view name) {
  for (const bank_kind& k : bank_kinds) {
    if (k.command_name == name) return &k;
  }
  return nullptr;
}

std::vector<const bank_kind*> targets_for(const bank_image& bank) { return kinds_of(family_of(bank)); }

const bank_kind& target_named_by_header(const bank_image& bank) {
  const bank_block& first = bank.blocks.front();
  // A memory byte other than 00 is taken for the card, as the bank
  // letters take it.
  const uint8_t memory = first.memory_byte == internal_memory ? internal_memory : external_memory;
  for (const bank_kind* k : targets_for(bank)) {
    if (k->memory_byte != memory) continue;
    if (bank.all_data() || k->bank_start_number == first.bank_start_number) return *k;
  }
  throw std::logic_error("a bank whose header names no target");
}

std::string names_listed(const std::vector<const bank_kind*>& kinds) {
  std::string text;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += kinds[i]->command_name;
  }
  return text;
}

}  // namespace k1
