// k1tonquill export FILE OUT.syx [--force]
#include <optional>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/slot_argument.h"
#include "exchange/syx_export.h"

namespace k1 {

int run_export(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const std::string& out = a.positionals[1];
  const bank_image image = read_bank_file(c.files, file);
  if (const std::optional<failing_record_place> failing = first_failing_record(image)) {
    fail_file(file, place_name(image, {failing->block, failing->index}) + " fails its checksum; nothing exported");
  }
  check_new_file(c.files, out, a.has("--force"));
  if (a.has("--force")) {
    journaled_save(c, a, out, syx_from_bank(image), "exported from " + file);
  } else {
    save_file(c.files, out, syx_from_bank(image));
  }
  return exit_status::success;
}

}  // namespace k1
