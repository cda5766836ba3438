// k1tonquill put FILE [SLOT] --to K1SLOT [--no-backup]
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/k1_slot_argument.h"
#include "cli/patch_writes.h"

namespace k1 {

int run_put(command_context& c, const parsed_arguments& a) {
  const auto to_option = a.options.find("--to");
  if (to_option == a.options.end()) fail_usage("put: --to K1SLOT is missing: the slot of the K1 to write");
  const k1_slot to = k1_slot_from_argument(to_option->second);
  const std::optional<std::string> slot =
      a.positionals.size() > 1 ? std::optional<std::string>(a.positionals[1]) : std::nullopt;
  const patch_to_send patch = patch_from_file(c.files, a.positionals[0], slot);
  return put_patch_into(c, a, patch, to);
}

}  // namespace k1
