// k1tonquill fetch K1SLOT OUT.syx [--force]
#include <string>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/k1_slot_argument.h"
#include "cli/k1_station.h"
#include "exchange/patch_exchange.h"

namespace k1 {

int run_fetch(command_context& c, const parsed_arguments& a) {
  const k1_slot slot = k1_slot_from_argument(a.positionals[0]);
  if (a.positionals.size() < 2) fail_usage("fetch: OUT.syx is missing: the file to save the patch in");
  const std::string& out = a.positionals[1];
  const link_choice choice = link_choice_of(a);
  // Asked before the K1 is, as receive asks.
  check_output(c, out, a.has("--force"));

  k1_station station(c, choice);
  const patch_fetch_result fetched = fetch_patch(station.mpu(), station.m(), slot);
  if (fetched.outcome != receive_outcome::received) {
    fail_file(k1_slot_text(slot), message_line(patch_fetch_report(fetched, slot)));
  }
  write_output(c, out, fetched.dump);
  return exit_status::success;
}

}  // namespace k1
