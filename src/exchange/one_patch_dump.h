#pragma once
// A one-patch dump as a .syx file keeps it: F0 40 0n 20 00 03 mm pp, the
// record, F7, real-time bytes anywhere inside left out.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exchange/k1_slot.h"

namespace k1 {

struct one_patch_dump {
  k1_slot slot;                 // the slot it names
  std::vector<uint8_t> record;  // checksum byte last
  bool checksum_holds = false;
};

// The one dump `bytes` hold, on any channel; nothing when they hold
// anything else (another message, two dumps, a wrong length).
std::optional<one_patch_dump> read_one_patch_dump(std::span<const uint8_t> bytes);

}  // namespace k1
