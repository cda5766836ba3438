// k1tonquill rename FILE SLOT NAME
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/patch_edits.h"
#include "cli/slot_argument.h"

namespace k1 {

int run_rename(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const slot_argument slot = slot_from_argument(a.positionals[1]);
  const std::string& name = a.positionals[2];
  if (!is_patch_name(name)) {
    fail_usage("\"" + name + "\" is no patch name: printable ASCII, at most 10 characters");
  }
  const edit_locks held = lock_for_change(c, {file});
  bank_image image = read_bank_file(c.files, file);
  const patch_place place = place_of(image, slot, file);
  check_record_intact(image, place, file, "renamed");
  set_patch_name(image, place, name);
  journaled_save(c, a, file, image.bytes, place_name(image, place) + " renamed " + name);
  return exit_status::success;
}

}  // namespace k1
