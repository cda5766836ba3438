#pragma once
// Changes to one patch record of a bank, each leaving that record's
// checksum right and every other byte as it was.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cli/slot_argument.h"
#include "exchange/bank_layout.h"

namespace k1 {

// Printable ASCII, at most 10 characters.
bool is_patch_name(std::string_view name);

// The name padded with blanks to 10 bytes.
void set_patch_name(bank_image& image, const patch_place& place, std::string_view name);

// `record` in place of the record there; both of one size.
void set_patch_record(bank_image& image, const patch_place& place, std::span<const uint8_t> record);

// A record whose checksum already fails is damaged: an edit would make
// its checksum right and the K1 take the damage for a sound. A failure
// "FILE: I:A-3 fails its checksum; nothing DOING" instead.
void check_record_intact(const bank_image& image, const patch_place& place, const std::string& file, const char* doing);
// A Multi record, 76 bytes, rather than a Single one of 88.
bool is_multi_place(const bank_image& image, const patch_place& place);

}  // namespace k1
