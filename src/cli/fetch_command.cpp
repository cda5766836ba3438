// k1tonquill fetch K1SLOT [OUT.syx] [--force] [--library[=PATH]]
#include <string>

#include "cli/catalogue_access.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/k1_slot_argument.h"
#include "cli/k1_station.h"
#include "exchange/patch_exchange.h"
#include "library/patch_source.h"
#include "library/sqlite_transaction.h"

namespace k1 {
namespace {

void add_fetched_to_catalogue(command_context& c, const std::string& catalogue_path, const std::vector<uint8_t>& dump) {
  const patch_source source = blocks_of_syx_file(dump);
  added_totals t;
  with_catalogue_failures(catalogue_path, [&] {
    catalogue cat(open_catalogue(c, catalogue_path, catalogue_use::write));
    sqlite_transaction transaction(cat.db());
    t.count(cat.add_places(k1_place_path, source.blocks, timestamp(c)));
    transaction.commit();
  });
  c.out.write(added_line(t));
}

}  // namespace

int run_fetch(command_context& c, const parsed_arguments& a) {
  const k1_slot slot = k1_slot_from_argument(a.positionals[0]);
  const auto library = a.options.find("--library");
  const bool to_library = library != a.options.end();
  if (a.positionals.size() < 2 && !to_library) {
    fail_usage("fetch: OUT.syx is missing: the file to save the patch in (or --library)");
  }
  const std::string out = a.positionals.size() > 1 ? a.positionals[1] : std::string();
  const link_choice choice = link_choice_of(a);
  // Asked before the K1 is, as receive asks.
  if (!out.empty()) check_output(c, out, a.has("--force"));

  k1_station station(c, choice);
  const patch_fetch_result fetched = fetch_patch(station.mpu(), station.m(), slot);
  if (fetched.outcome != receive_outcome::received) {
    fail_file(k1_slot_text(slot), message_line(patch_fetch_report(fetched, slot)));
  }
  if (!out.empty()) write_output(c, out, fetched.dump);
  if (to_library) add_fetched_to_catalogue(c, catalogue_path_or_default(library->second), fetched.dump);
  return exit_status::success;
}

}  // namespace k1
