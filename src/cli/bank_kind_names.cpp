/*
 * Matches bank files with entries of the constant table bank_kind_names. targets_for filters the
 * table by kind of bank, and target_named_by_header narrows that list to one entry by the first
 * block's header bytes. The pointers and the reference handed out lead into the table itself, so
 * nobody frees them.
 */
#include "cli/bank_kind_names.h"

#include <stdexcept>

namespace k1 {
namespace {

// All Data has to be settled first: the "all" entries carry first_single_bank as their start
// number and would otherwise pass for Single banks. Memory is not compared, so both memories are
// offered.
bool same_kind_of_bank(const bank_kind_name& kind, const bank_image& bank) {
  if (bank.all_data()) return kind.all_data;
  if (kind.all_data) return false;
  return (kind.bank_start_number == multi_bank) == (bank.blocks.front().bank_start_number == multi_bank);
}

}  // namespace

const bank_kind_name* find_bank_kind(std::string_view name) {
  for (const bank_kind_name& k : bank_kind_names) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

std::vector<const bank_kind_name*> targets_for(const bank_image& bank) {
  std::vector<const bank_kind_name*> targets;
  for (const bank_kind_name& k : bank_kind_names) {
    if (same_kind_of_bank(k, bank)) targets.push_back(&k);
  }
  return targets;
}

const bank_kind_name& target_named_by_header(const bank_image& bank) {
  const bank_block& first = bank.blocks.front();
  // A memory byte other than 00 is taken for the card, as the bank
  // letters take it.
  const uint8_t memory = first.memory_byte == internal_memory ? internal_memory : external_memory;
  for (const bank_kind_name* k : targets_for(bank)) {
    if (k->memory_byte != memory) continue;
    // Memory alone picks between the two All Data entries; the others need the start number to
    // match too.
    if (bank.all_data() || k->bank_start_number == first.bank_start_number) return *k;
  }
  throw std::logic_error("a bank whose header names no target");
}

std::string names_listed(const std::vector<const bank_kind_name*>& kinds) {
  std::string text;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += kinds[i]->name;
  }
  return text;
}

}  // namespace k1
