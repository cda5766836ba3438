#pragma once
// A patch's place as written on the command line: [B:]L-N, B one of
// I i E e MI ME as the K1 names its banks (M too, for the one Multi bank a
// file holds, whose header gives its memory), L A to D, N 1 to 8, case as
// shown. The bank is required in an All Data file and checked otherwise.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/bank_layout.h"

namespace k1 {

struct slot_argument {
  std::optional<std::string> bank;
  int index = 0;  // record 0 to 31, column A holding 0 to 7
};

std::optional<slot_argument> parse_slot(std::string_view text);
// The slot a command-line argument names, or a usage failure saying how
// one is written.
slot_argument slot_from_argument(const std::string& text);

// Where a slot lies in a bank.
struct patch_place {
  size_t block = 0;
  int index = 0;
};

// The place `slot` names in `image`, the bank file `file`; a usage failure
// when the slot names a bank the file does not hold, or names none in an
// All Data file.
patch_place place_of(const bank_image& image, const slot_argument& slot, const std::string& file);

// The viewer's letter of a block; its name before a slot ("i", "MI");
// "I:A-1" or "MI:A-1" for a place.
char block_letter(const bank_image& image, size_t block);
std::string block_name(const bank_image& image, size_t block);
std::string place_name(const bank_image& image, const patch_place& place);

}  // namespace k1
