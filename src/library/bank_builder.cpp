#include "library/bank_builder.h"

#include <algorithm>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"

namespace k1 {

std::vector<uint8_t> build_bank_bytes(patch_kind kind, const std::vector<std::vector<uint8_t>>& records) {
  const bool multi = kind == patch_kind::multi;
  const size_t record_size = size_t(multi ? multi_record_size : single_record_size);
  if (records.size() != size_t(records_per_block)) return {};
  if (!std::all_of(records.begin(), records.end(), [&](const auto& r) { return r.size() == record_size; })) return {};

  const uint8_t bank = multi ? multi_bank : first_single_bank;
  std::vector<uint8_t> bytes = {sysex::start,      sysex::kawai,    0x00, sysex::function_block_dump, sysex::group,
                                sysex::k1_machine, internal_memory, bank};
  for (const std::vector<uint8_t>& record : records) {
    bytes.insert(bytes.end(), record.begin(), record.end());
    bytes.back() = patch_record_checksum(record);
  }
  bytes.push_back(sysex::end);
  bytes.push_back(0x00);
  return bytes;
}

}  // namespace k1
