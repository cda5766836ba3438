#pragma once
// The eight kinds of bank the program receives, shows and sends: every
// text a kind has on screen and on the command line, and the bytes that
// name it to the K1. The texts of one kind differ from place to place on
// purpose ("All Data Internal" to receive, "All-Data Internal" to send),
// so each place has a field of its own.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exchange/bank_file.h"

namespace k1 {

// A bank may go to every kind of its family: a Single bank to any of the
// four Single banks, a Multi bank to either memory's, All Data to either
// memory.
enum class bank_family { single, multi, all_data };

struct bank_kind {
  std::string_view receive_item;   // the receive menu's item, as the menu lays it out
  std::string_view receive_label;  // in "Enter ... File Name :"
  std::string_view target_item;    // the target menu's item, as the menu lays it out
  std::string_view send_label;     // in "Sending Data as ..."
  std::string_view check_kind;     // the bank check's kind line
  // The bank the viewer of an All Data bank names first; empty for the
  // other kinds, which leave the viewer's letter as it was.
  std::string_view viewer_letter;
  std::string_view command_name;  // the command line's name
  // The letter of a one-block bank in a patch's place ("i:A-1"); none for
  // All Data, whose blocks are named as the one-block kinds they hold.
  char letter;
  uint8_t memory_byte;
  uint8_t bank_start_number;  // of the first block: 00 for All Data
  bool all_data;
  int16_t record_size;  // of the first block's records
  bank_family family;
};

// The kinds in the receive menu's order.
// clang-format off
inline constexpr std::array<bank_kind, 8> bank_kinds = {{
    {.receive_item = "  All Data Internal",   .receive_label = "All Data Internal",
     .target_item = "    Internal",           .send_label = "All-Data Internal",
     .check_kind = "Internal", .viewer_letter = "I", .command_name = "all", .letter = '\0',
     .memory_byte = internal_memory, .bank_start_number = first_single_bank, .all_data = true,
     .record_size = single_record_size, .family = bank_family::all_data},
    {.receive_item = "  Single 'I' Internal", .receive_label = "Single 'I' Internal",
     .target_item = "  'I' Bank",             .send_label = "Internal 'I' Bank",
     .check_kind = "I",        .viewer_letter = "",  .command_name = "single-I", .letter = 'I',
     .memory_byte = internal_memory, .bank_start_number = first_single_bank, .all_data = false,
     .record_size = single_record_size, .family = bank_family::single},
    {.receive_item = "  Single 'i' Internal", .receive_label = "Single 'i' Internal",
     .target_item = "  'i' Bank",             .send_label = "Internal 'i' Bank",
     .check_kind = "i",        .viewer_letter = "",  .command_name = "single-i", .letter = 'i',
     .memory_byte = internal_memory, .bank_start_number = second_single_bank, .all_data = false,
     .record_size = single_record_size, .family = bank_family::single},
    {.receive_item = "  All Data External",   .receive_label = "All Data External",
     .target_item = "    External",           .send_label = "All-Data External",
     .check_kind = "External", .viewer_letter = "E", .command_name = "all-external", .letter = '\0',
     .memory_byte = external_memory, .bank_start_number = first_single_bank, .all_data = true,
     .record_size = single_record_size, .family = bank_family::all_data},
    {.receive_item = "  Single 'E' External", .receive_label = "Single 'I' External",
     .target_item = "  'E' Bank",             .send_label = "External 'I' Bank",
     .check_kind = "E",        .viewer_letter = "",  .command_name = "single-E", .letter = 'E',
     .memory_byte = external_memory, .bank_start_number = first_single_bank, .all_data = false,
     .record_size = single_record_size, .family = bank_family::single},
    {.receive_item = "  Single 'e' External", .receive_label = "Single 'i' External",
     .target_item = "  'e' Bank",             .send_label = "External 'i' Bank",
     .check_kind = "e",        .viewer_letter = "",  .command_name = "single-e", .letter = 'e',
     .memory_byte = external_memory, .bank_start_number = second_single_bank, .all_data = false,
     .record_size = single_record_size, .family = bank_family::single},
    {.receive_item = "     Multi Internal",   .receive_label = "Multi Internal",
     .target_item = "    Internal Multi",     .send_label = "Multi Internal",
     .check_kind = "Internal", .viewer_letter = "",  .command_name = "multi", .letter = 'M',
     .memory_byte = internal_memory, .bank_start_number = multi_bank, .all_data = false,
     .record_size = multi_record_size, .family = bank_family::multi},
    {.receive_item = "     Multi External",   .receive_label = "Multi External",
     .target_item = "    External Multi",     .send_label = "Multi External",
     .check_kind = "External", .viewer_letter = "",  .command_name = "multi-external", .letter = 'M',
     .memory_byte = external_memory, .bank_start_number = multi_bank, .all_data = false,
     .record_size = multi_record_size, .family = bank_family::multi},
}};
// clang-format on

// The header's bank byte 00 starts both a Single bank and All Data, so
// only there does the length (All Data or not) tell two kinds apart; the
// other bank bytes name one kind whatever the length.
constexpr bool length_decides(uint8_t bank_start_number) { return bank_start_number == first_single_bank; }

// The kind a bank file's header bytes name, its length deciding where
// they name two; null for bytes that name no kind.
constexpr const bank_kind* kind_named_by_header(uint8_t memory_byte, uint8_t bank_start_number, bool all_data) {
  for (const bank_kind& k : bank_kinds) {
    if (k.memory_byte != memory_byte || k.bank_start_number != bank_start_number) continue;
    if (!length_decides(bank_start_number) || k.all_data == all_data) return &k;
  }
  return nullptr;
}

// The kinds of a family in the table's order, as the target menus offer them.
std::vector<const bank_kind*> kinds_of(bank_family family);

}  // namespace k1
