#pragma once
// A new bank file from 32 patches of one kind.
#include <cstdint>
#include <vector>

#include "library/patch_source.h"

namespace k1 {

// The bank file bytes: the header of an internal Single bank 'I' (00 00)
// or of the Multi bank (00 40), the 32 records in order with their
// checksums made right, F7 and the trailing byte 00. Empty when the
// records are not 32 of the kind's length.
std::vector<uint8_t> build_bank_bytes(patch_kind kind, const std::vector<std::vector<uint8_t>>& records);

}  // namespace k1
