// k1tonquill export FILE OUT.syx [--force]
#include <vector>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/slot_argument.h"

namespace k1 {
namespace {

// The bank's block dumps as the K1 takes them: everything up to the last
// block's F7, real-time bytes already left out, no trailing byte.
std::vector<uint8_t> block_dumps(const bank_image& image) {
  const bank_block& last = image.blocks.back();
  return std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + std::ptrdiff_t(last.offset + last.length()));
}

// A damaged record would go out as the K1 refuses it and could never be
// imported again: it is named rather than passed on.
void check_every_record(const bank_image& image, const std::string& file) {
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    for (int i = 0; i < records_per_block; ++i) {
      if (!patch_record_checksum_holds(image.record(b, i))) {
        fail_file(file, place_name(image, {b, i}) + " fails its checksum; nothing exported");
      }
    }
  }
}

}  // namespace

int run_export(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const std::string& out = a.positionals[1];
  const edit_locks held = lock_for_change(c, {file, out});
  const bank_image image = read_bank_file(c.files, file);
  check_every_record(image, file);
  check_new_file(c.files, out, a.has("--force"));
  save_file(c.files, out, block_dumps(image));
  return exit_status::success;
}

}  // namespace k1
