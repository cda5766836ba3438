// k1tonquill import IN.syx|IN.mid FILE [--force]
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/sysex_files.h"
#include "exchange/one_patch_import.h"

namespace k1 {

int run_import(command_context& c, const parsed_arguments& a) {
  const std::string& in = a.positionals[0];
  const std::string& file = a.positionals[1];
  // Refused before the .syx is read, as a receive asks before it starts.
  const edit_locks held = lock_for_change(c, {file});
  check_new_file(c.files, file, a.has("--force"));
  const syx_import bank = bank_file_from_syx_dumps(is_standard_stream(in) ? read_input_bytes(c, in, longest_syx_file)
                                                                          : read_sysex_file(c.files, in));
  if (bank.bank_file.empty()) fail_file(in, bank.problem + "; nothing imported");
  if (a.has("--force")) {
    journaled_save(c, a, file, bank.bank_file, "imported from " + in);
  } else {
    save_file(c.files, file, bank.bank_file);
  }
  return exit_status::success;
}

}  // namespace k1
