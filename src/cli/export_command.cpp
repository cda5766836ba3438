// k1tonquill export FILE OUT.syx|OUT.mid [--force]
#include <optional>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/slot_argument.h"
#include "cli/sysex_files.h"
#include "exchange/syx_export.h"

namespace k1 {

int run_export(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const std::string& out = a.positionals[1];
  const edit_locks held = lock_for_change(c, {file, out});
  const bank_image image = read_bank_file(c.files, file);
  if (const std::optional<failing_record_place> failing = first_failing_record(image)) {
    fail_file(file, place_name(image, {failing->block, failing->index}) + " fails its checksum; nothing exported");
  }
  check_output(c, out, a.has("--force"));
  write_output(c, out, exported_bank(image, out));
  return exit_status::success;
}

}  // namespace k1
