// k1tonquill copy FROM_FILE SLOT TO_FILE SLOT
#include <vector>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/patch_edits.h"
#include "cli/slot_argument.h"

namespace k1 {

int run_copy(command_context& c, const parsed_arguments& a) {
  const std::string& from_file = a.positionals[0];
  const slot_argument from_slot = slot_from_argument(a.positionals[1]);
  const std::string& to_file = a.positionals[2];
  const slot_argument to_slot = slot_from_argument(a.positionals[3]);

  // The source too: a change of it cut short is settled before it is read.
  const edit_locks held = lock_for_change(c, {from_file, to_file});
  const bank_image from = read_bank_file(c.files, from_file);
  const patch_place from_place = place_of(from, from_slot, from_file);
  check_record_intact(from, from_place, from_file, "copied");
  const std::span<const uint8_t> record_span = from.record(from_place.block, from_place.index);
  const std::vector<uint8_t> record(record_span.begin(), record_span.end());

  // Read after the source, so a copy inside one file edits what it read.
  bank_image to = read_bank_file(c.files, to_file);
  const patch_place to_place = place_of(to, to_slot, to_file);
  if (is_multi_place(from, from_place) != is_multi_place(to, to_place)) {
    fail_usage(std::string(is_multi_place(from, from_place) ? "a Multi" : "a Single") + " patch (" +
               place_name(from, from_place) + ") cannot go into " +
               (is_multi_place(to, to_place) ? "a Multi" : "a Single") + " bank (" + place_name(to, to_place) + ")");
  }
  set_patch_record(to, to_place, record);
  journaled_save(c, a, to_file, to.bytes,
                 place_name(to, to_place) + " copied from " + from_file + " " + place_name(from, from_place));
  return exit_status::success;
}

}  // namespace k1
