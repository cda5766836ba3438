// k1tonquill export FILE [SLOT] OUT.syx|OUT.mid [--force]
#include <optional>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/patch_edits.h"
#include "cli/slot_argument.h"
#include "cli/sysex_files.h"
#include "exchange/one_patch.h"
#include "exchange/syx_export.h"

namespace k1 {
namespace {

// The K1 slot a place of the bank names: its bank's slots in the memory
// the file's header names, as a send of the file would take it.
uint8_t k1_slot_number(const bank_image& image, const patch_place& place) {
  const uint8_t bank = image.blocks.at(place.block).bank_start_number;
  const uint8_t first = bank == first_single_bank    ? 0
                        : bank == second_single_bank ? one_patch::slots_per_bank
                                                     : one_patch::first_multi_slot;
  return uint8_t(first + place.index);
}

std::vector<uint8_t> one_patch_syx(const bank_image& image, const std::string& file, const std::string& slot_word) {
  const patch_place place = place_of(image, slot_from_argument(slot_word), file);
  check_record_intact(image, place, file, "exported");
  const uint8_t memory = image.memory_byte() == internal_memory ? internal_memory : external_memory;
  return patch_dump(0x00, memory, k1_slot_number(image, place), image.record(place.block, place.index));
}

}  // namespace

int run_export(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const bool one_patch = a.positionals.size() == 3;
  const std::string& out = a.positionals.back();
  const edit_locks held = lock_for_change(c, {file, out});
  const bank_image image = read_bank_file(c.files, file);
  std::vector<uint8_t> bytes;
  if (one_patch) {
    bytes = one_patch_syx(image, file, a.positionals[1]);
  } else {
    if (const std::optional<failing_record_place> failing = first_failing_record(image)) {
      fail_file(file, place_name(image, {failing->block, failing->index}) + " fails its checksum; nothing exported");
    }
  }
  check_output(c, out, a.has("--force"));
  if (!one_patch) bytes = exported_bank(image, out);
  // Only --force can replace a file; a new one loses nothing.
  if (a.has("--force") && !is_standard_stream(out)) {
    journaled_save(c, a, out, bytes, "exported from " + file);
  } else {
    write_output(c, out, bytes);
  }
  return exit_status::success;
}

}  // namespace k1
