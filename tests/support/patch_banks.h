#pragma once
// Bank files made to order for the patch library: records with the names
// and seeds a test chooses, closed by their checksums; and the catalogue's
// lock wait on a virtual clock.
#include <cstdint>
#include <string>
#include <vector>

#include "library/patch_source.h"
#include "library/sqlite_database.h"
#include "platform/clock/clock.h"

namespace k1::testing {

using bytes = std::vector<uint8_t>;

// A record named `name` (blank-padded to 10), its other bytes drawn from
// `seed`, closed by its checksum.
inline bytes patch_record(const std::string& name, patch_kind kind, int seed) {
  const size_t size = kind == patch_kind::multi ? 76 : 88;
  std::string padded = name;
  padded.resize(10, ' ');
  bytes r(padded.begin(), padded.end());
  while (r.size() < size - 1) r.push_back(uint8_t((r.size() * 7 + size_t(seed) * 13 + size_t(seed) / 128) & 0x7F));
  unsigned sum = 0xA5;
  for (uint8_t b : r) sum += b;
  r.push_back(uint8_t(sum & 0x7F));
  return r;
}

// 32 records "PREFIX 1" .. "PREFIX 32", each seed a step from the last.
inline std::vector<bytes> named_records(const std::string& prefix, patch_kind kind, int seed) {
  std::vector<bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(patch_record(prefix + " " + std::to_string(i + 1), kind, seed + i));
  return records;
}

// One block dump: header F0 40 00 21 00 03 memory bank, the records, F7.
inline bytes block_of(uint8_t memory, uint8_t bank, const std::vector<bytes>& records) {
  bytes b = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank};
  for (const bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0xF7);
  return b;
}

// A bank file: the block and the trailing 00.
inline bytes bank_file_of(uint8_t memory, uint8_t bank, const std::vector<bytes>& records) {
  bytes b = block_of(memory, bank, records);
  b.push_back(0x00);
  return b;
}

// An All Data file of three blocks and the trailing byte.
inline bytes all_data_file_of(uint8_t memory, const std::vector<bytes>& first, const std::vector<bytes>& second,
                              const std::vector<bytes>& multis) {
  bytes b = block_of(memory, 0x00, first);
  const bytes two = block_of(memory, 0x20, second);
  const bytes three = block_of(memory, 0x40, multis);
  b.insert(b.end(), two.begin(), two.end());
  b.insert(b.end(), three.begin(), three.end());
  b.push_back(0x00);
  return b;
}

// How long a connection waits for the lock, on a virtual clock.
inline busy_wait virtual_wait(virtual_clock& clock, double limit = 5.0) {
  busy_wait w;
  w.limit_seconds = limit;
  w.now = [&clock] { return clock.now(); };
  w.sleep_for = [&clock](double s) { clock.advance(s); };
  return w;
}

}  // namespace k1::testing
