// k1tonquill receive KIND FILE [--force] [--library[=PATH]] [--quiet]
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/bank_kind_names.h"
#include "cli/catalogue_access.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/k1_station.h"
#include "cli/progress_line.h"
#include "exchange/receive_bank.h"
#include "library/catalogue_file.h"

namespace k1 {
namespace {

const bank_kind& kind_from_argument(const std::string& word) {
  const bank_kind* kind = find_bank_kind(word);
  if (kind == nullptr)
    fail_usage("\"" + word + "\" is no bank to receive: one of " + names_listed(command_line_kinds()));
  return *kind;
}

// The bank is never saved over the catalogue it is to go into.
void refuse_the_catalogue(command_context& c, const std::string& catalogue, const std::string& file) {
  const std::string path = catalogue.empty() ? default_library_path().value_or("") : catalogue;
  if (is_catalogue_file(path, c.files.resolve(file_as_given(file)))) {
    fail_file(file, "is the catalogue: a bank is never saved over it");
  }
}

}  // namespace

int run_receive(command_context& c, const parsed_arguments& a) {
  const bank_kind& kind = kind_from_argument(a.positionals[0]);
  const std::string& file = a.positionals[1];
  const auto library = a.options.find("--library");
  const bool to_library = library != a.options.end();
  const link_choice choice = link_choice_of(a);
  if (to_library) refuse_the_catalogue(c, library->second, file);
  // Asked before the K1 is, as the menus ask before they receive.
  check_new_file(c.files, file, a.has("--force"));

  k1_station station(c, choice);
  receive_result result;
  {
    progress_line progress(c.err, c.progress_shown && !a.has("--quiet"), "receiving");
    receive_request request = receive_request_for(kind);
    request.progress = progress.callback();
    result = receive_bank(station.mpu(), station.m(), request);
  }
  if (result.outcome != receive_outcome::received) fail_file(file, message_line(receive_report(result)));
  {
    // Taken once the bank is in: the K1's answer is no reason to hold it.
    const edit_locks held = lock_for_change(c, {file});
    // Only --force can replace a file; a new one loses nothing.
    if (a.has("--force")) {
      journaled_save(c, a, file, result.bank, std::string(kind.command_name) + " received");
    } else {
      save_file(c.files, file, result.bank);
    }
  }
  if (to_library) {
    // The bank as it was received and saved, into the catalogue --library
    // names ("--library=PATH"), or the default one for a bare --library;
    // placed under the saved file's canonical name.
    const std::string catalogue_path = catalogue_path_or_default(library->second);
    const std::string saved = std::filesystem::canonical(c.files.resolve(file_as_given(file))).string();
    add_bank_to_catalogue(c, catalogue_path, saved, result.bank);
  }
  return exit_status::success;
}

}  // namespace k1
