#include "exchange/syx_export.h"

#include <array>

#include "exchange/k1_messages.h"

namespace k1 {

std::optional<failing_record_place> first_failing_record(const bank_image& image) {
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    for (int i = 0; i < records_per_block; ++i) {
      if (!patch_record_checksum_holds(image.record(b, i))) return failing_record_place{b, i};
    }
  }
  return std::nullopt;
}

std::vector<uint8_t> syx_from_bank(const bank_image& image) {
  std::vector<uint8_t> out;
  for (const bank_block& block : image.blocks) {
    const std::array<uint8_t, header_size> header = {
        sysex::start,        sysex::kawai,           0x00, sysex::function_block_dump, sysex::group, sysex::k1_machine,
        image.memory_byte(), block.bank_start_number};
    out.insert(out.end(), header.begin(), header.end());
    const auto records = image.bytes.begin() + std::ptrdiff_t(block.offset + header_size);
    out.insert(out.end(), records, records + std::ptrdiff_t(block.length() - header_size));  // the F7 with them
  }
  return out;
}

}  // namespace k1
