#include "exchange/one_patch_dump.h"

#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "exchange/one_patch.h"

namespace k1 {

std::optional<one_patch_dump> read_one_patch_dump(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> m;
  for (const uint8_t b : bytes) {
    if (!sysex::is_real_time(b)) m.push_back(b);
  }
  if (m.size() < size_t(header_size) + 1) return std::nullopt;
  const bool k1_header = m[0] == sysex::start && m[1] == sysex::kawai && m[2] < 0x10 &&
                         m[3] == one_patch::function_dump && m[4] == sysex::group && m[5] == sysex::k1_machine;
  const uint8_t memory = m[6];
  const uint8_t number = m[7];
  if (!k1_header || (memory != internal_memory && memory != external_memory) || number >= one_patch::slots_per_memory ||
      m.size() != one_patch::dump_bytes(number) || m.back() != sysex::end) {
    return std::nullopt;
  }
  one_patch_dump dump{{memory, number}, {m.begin() + header_size, m.end() - 1}, false};
  // Every byte but F0 and F7 is a data byte in a message that holds.
  for (size_t i = 1; i + 1 < m.size(); ++i) {
    if (m[i] & 0x80) return std::nullopt;
  }
  dump.checksum_holds = patch_record_checksum_holds(dump.record);
  return dump;
}

}  // namespace k1
