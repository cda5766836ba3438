// Any bytes as a candidate bank file, put through `k1tonquill export` and
// `import` as those commands do. Whatever export accepts, import reads
// back to a bank of the same kind, memory and records, and that bank
// exports to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exchange/bank_layout.h"
#include "exchange/syx_export.h"
#include "exchange/syx_import.h"
#include "fuzz_support.h"

namespace {

using k1::fuzzing::require;

bool same_records(const k1::bank_image& a, const k1::bank_image& b) {
  for (size_t block = 0; block < a.blocks.size(); ++block) {
    for (int i = 0; i < k1::records_per_block; ++i) {
      const std::span<const uint8_t> x = a.record(block, i);
      const std::span<const uint8_t> y = b.record(block, i);
      if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<k1::bank_image> bank = k1::read_bank_image(std::span<const uint8_t>(data, size));
  if (!bank || k1::first_failing_record(*bank)) return 0;  // export refuses it
  const std::vector<uint8_t> exported = k1::syx_from_bank(*bank);
  const k1::syx_import imported = k1::bank_file_from_syx(exported);
  require(!imported.bank_file.empty(), "import reads whatever export writes");
  const std::optional<k1::bank_image> back = k1::read_bank_image(imported.bank_file);
  require(back.has_value(), "what import writes is a bank file");
  require(back->all_data() == bank->all_data(), "the kind is kept");
  require(back->memory_byte() == bank->memory_byte(), "the memory is kept");
  for (size_t b = 0; b < bank->blocks.size(); ++b) {
    require(back->blocks[b].bank_start_number == bank->blocks[b].bank_start_number, "each block keeps its bank");
  }
  require(same_records(*bank, *back), "every record is kept");
  require(k1::syx_from_bank(*back) == exported, "exported again, the bytes are the same");
  return 0;
}
