#pragma once
// A bank's block dumps as a .syx file, in the form `import` reads back to
// the same bank: every block under the header the program gives it
// (F0 40 00 21 00 03 mm bb), mm the memory the bank file's own header
// names, as the viewer, `info` and a send take it; the records as they
// stand; no real-time byte and no trailing byte. The inner headers of an
// All Data file are stored as the K1 sent them and never checked, so one
// made by hand may name another memory or channel: those bytes are not
// passed on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/bank_layout.h"

namespace k1 {

// A record whose checksum fails, by block and record index.
struct failing_record_place {
  size_t block = 0;
  int index = 0;
};

// The first record whose checksum fails: a bank holding one is not
// exported, as the K1 would refuse it and `import` could never read it.
std::optional<failing_record_place> first_failing_record(const bank_image& image);

std::vector<uint8_t> syx_from_bank(const bank_image& image);

}  // namespace k1
