// Any .syx bytes, as a file from another tool, made into a bank file as
// `k1tonquill import` makes one, of block dumps or of one-patch dumps. Either a bank comes out or one line says
// why not; a bank that comes out is one the Send flow accepts, every
// record's checksum holds, and exported again it imports to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/one_patch_import.h"
#include "exchange/syx_import.h"
#include "fuzz_support.h"

namespace {

using k1::fuzzing::require;

void check_bank(const std::vector<uint8_t>& file) {
  const std::optional<k1::bank_image> image = k1::read_bank_image(file);
  require(image.has_value(), "an imported bank passes the bank check");
  require(image->bytes == file, "an imported bank holds no real-time byte");
  require(image->trailing_bytes() == 1, "an imported bank has its trailing byte");
  require(file.back() == (image->all_data() ? 0x20 : 0x00), "the trailing byte is 20 for All Data, else 00");
  for (size_t b = 0; b < image->blocks.size(); ++b) {
    const k1::bank_block& block = image->blocks[b];
    require(block.channel == 0x00, "every header is on channel 00");
    require(block.memory_byte == image->memory_byte(), "every block is of one memory");
    if (image->all_data()) {
      static constexpr uint8_t order[] = {0x00, 0x20, 0x40};
      require(block.bank_start_number == order[b], "All Data blocks stand in bank order");
    }
    for (int i = 0; i < k1::records_per_block; ++i) {
      require(k1::patch_record_checksum_holds(image->record(b, i)), "every record's checksum holds");
    }
  }
  const std::vector<uint8_t> exported(file.begin(), file.end() - 1);
  require(k1::bank_file_from_syx(exported).bank_file == file, "exported and imported again, the bank is the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const k1::syx_import result = k1::bank_file_from_syx_dumps(std::span<const uint8_t>(data, size));
  require(result.bank_file.empty() != result.problem.empty(), "either a bank or a reason");
  require(result.problem.find('\n') == std::string::npos, "the reason is one line");
  if (!result.bank_file.empty()) check_bank(result.bank_file);
  return 0;
}
