#pragma once
// A bank file made from one-patch dumps in a .syx file: exactly the 32
// patches of one bank of one memory, in any order, each once, every
// checksum holding. Anything else makes no bank and is said in one line
// naming what was found. Other messages and real-time bytes are left out.
#include <cstdint>
#include <span>

#include "exchange/syx_import.h"

namespace k1 {

// Nothing in `problem` and no bank file when the bytes hold no one-patch
// dump at all (the caller says what else there was).
syx_import bank_file_from_one_patch_dumps(std::span<const uint8_t> file);

// What `import` makes of a .syx file: its block dumps as
// bank_file_from_syx reads them; with none there (whole or broken), its
// one-patch dumps.
syx_import bank_file_from_syx_dumps(std::span<const uint8_t> file);

}  // namespace k1
