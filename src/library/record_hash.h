#pragma once
// The hash by which the catalogue finds a record: FNV-1a over its bytes,
// 32 bits kept as a signed number so that SQLite stores it in 4 bytes.
// Two records of one hash are told apart by their bytes.
#include <cstdint>
#include <span>

namespace k1 {

inline long long record_hash(std::span<const uint8_t> record) {
  uint32_t h = 2166136261u;
  for (const uint8_t b : record) h = (h ^ b) * 16777619u;
  return static_cast<int32_t>(h);
}

}  // namespace k1
