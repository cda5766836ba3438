// k1tonquill import IN.syx|IN.mid FILE [--memory internal|external] [--force]
#include <algorithm>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/sysex_files.h"
#include "exchange/bank_file.h"
#include "exchange/one_patch_import.h"
#include "exchange/syx_import.h"
#include "exchange/syx_scan.h"

namespace k1 {
namespace {

bool holds_both_memories(const syx_contents& contents) {
  const auto of = [&](uint8_t memory) {
    return std::any_of(contents.blocks.begin(), contents.blocks.end(),
                       [&](const syx_block& b) { return b.memory_byte == memory; });
  };
  return of(internal_memory) && of(external_memory);
}

}  // namespace

int run_import(command_context& c, const parsed_arguments& a) {
  const std::string& in = a.positionals[0];
  const std::string& file = a.positionals[1];
  const auto memory = a.options.find("--memory");
  if (memory != a.options.end() && memory->second != "internal" && memory->second != "external") {
    fail_usage_of("import", "--memory is internal or external, not " + memory->second);
  }
  // Refused before the .syx is read, as a receive asks before it starts.
  const edit_locks held = lock_for_change(c, {file});
  check_new_file(c.files, file, a.has("--force"));
  const std::vector<uint8_t> bytes =
      is_standard_stream(in) ? read_input_bytes(c, in, longest_syx_file) : read_sysex_file(c.files, in);
  syx_contents contents = scan_syx(bytes);
  // Without block dumps (whole or broken), one-patch dumps make the bank.
  const bool block_dumps = !contents.blocks.empty() || !contents.broken.empty();
  if (memory != a.options.end()) {
    const uint8_t kept = memory->second == "external" ? external_memory : internal_memory;
    std::erase_if(contents.blocks, [&](const syx_block& b) { return b.memory_byte != kept; });
  }
  const bool both = holds_both_memories(contents);
  const syx_import bank = block_dumps ? bank_file_from_blocks(contents) : bank_file_from_syx_dumps(bytes);
  if (bank.bank_file.empty()) {
    fail_file(in, bank.problem + "; nothing imported" +
                      (both ? " (library add takes the patches of both memories; --memory internal or external "
                              "imports one)"
                            : ""));
  }
  if (a.has("--force")) {
    journaled_save(c, a, file, bank.bank_file, "imported from " + in);
  } else {
    save_file(c.files, file, bank.bank_file);
  }
  return exit_status::success;
}

}  // namespace k1
