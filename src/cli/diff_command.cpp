// k1tonquill diff FILE_A FILE_B
#include <algorithm>
#include <string>

#include "cli/bank_description.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "cli/slot_argument.h"

namespace k1 {
namespace {

// Two Single banks, two Multi banks or two All Data banks: the records
// then lie in blocks of the same sizes, place for place.
bool same_shape(const bank_image& a, const bank_image& b) {
  // All Data against a Single bank already differs here, and equal counts keep the loop below
  // inside both lists. A Single and a Multi bank have one block each and are told apart by record
  // size, 88 against 76.
  if (a.blocks.size() != b.blocks.size()) return false;
  for (size_t i = 0; i < a.blocks.size(); ++i) {
    if (a.blocks[i].record_size() != b.blocks[i].record_size()) return false;
  }
  return true;
}

std::string kind_text(const bank_image& image) {
  if (image.all_data()) return "an All Data bank";
  return image.blocks.front().bank_start_number == multi_bank ? "a Multi bank" : "a Single bank";
}

}  // namespace

int run_diff(command_context& c, const parsed_arguments& a) {
  const std::string& file_a = a.positionals[0];
  const std::string& file_b = a.positionals[1];
  if (is_standard_stream(file_a) && is_standard_stream(file_b)) {
    fail_usage_of("diff", "standard input (-) can be only one of FILE_A and FILE_B");
  }
  const bank_image bank_a = read_bank_input(c, file_a);
  const bank_image bank_b = read_bank_input(c, file_b);
  if (!same_shape(bank_a, bank_b)) {
    fail_file(file_b, kind_text(bank_b) + ", " + file_a + " " + kind_text(bank_a) + ": nothing to compare");
  }
  bool differ = false;
  for (size_t b = 0; b < bank_a.blocks.size(); ++b) {
    for (int i = 0; i < records_per_block; ++i) {
      const std::span<const uint8_t> ra = bank_a.record(b, i);
      const std::span<const uint8_t> rb = bank_b.record(b, i);
      if (std::equal(ra.begin(), ra.end(), rb.begin(), rb.end())) continue;
      differ = true;
      c.out.write(place_name(bank_a, {b, i}) + "  " + printable_name(bank_a.patch_name(b, i)) + "  " +
                  trimmed_name(printable_name(bank_b.patch_name(b, i))) + "\n");
    }
  }
  return differ ? exit_status::failed : exit_status::success;
}

}  // namespace k1
