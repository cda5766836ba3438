// k1tonquill receive KIND FILE [--force] [--library[=PATH]] [--quiet]
#include <string>
#include <vector>

#include "cli/bank_kind_names.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/k1_station.h"
#include "cli/library_words.h"
#include "cli/progress_line.h"
#include "exchange/receive_bank.h"

namespace k1 {
namespace {

const bank_kind_name& kind_from_argument(const std::string& word) {
  const bank_kind_name* kind = find_bank_kind(word);
  if (kind == nullptr) {
    std::vector<const bank_kind_name*> all;
    for (const bank_kind_name& k : bank_kind_names) all.push_back(&k);
    fail_usage("\"" + word + "\" is no bank to receive: one of " + names_listed(all));
  }
  return *kind;
}

// `library add` on the file just saved, into the catalogue --library
// names ("--library=PATH"), or the default one for a bare --library.
int add_to_library(command_context& c, const std::string& catalogue, const std::string& file) {
  std::vector<std::string> words;
  if (!catalogue.empty()) words = {"--library", catalogue};
  words.insert(words.end(), {"add", "--", c.files.resolve(file_as_given(file)).string()});
  return run_library_words(c, words);
}

}  // namespace

int run_receive(command_context& c, const parsed_arguments& a) {
  const bank_kind_name& kind = kind_from_argument(a.positionals[0]);
  const std::string& file = a.positionals[1];
  const auto library = a.options.find("--library");
  const bool to_library = library != a.options.end();
  const link_choice choice = link_choice_of(a);
  // Asked before the K1 is, as the menus ask before they receive.
  check_new_file(c.files, file, a.has("--force"));

  k1_station station(c, choice);
  receive_result result;
  {
    progress_line progress(c.err, c.progress_shown && !a.has("--quiet"), "receiving");
    receive_request request{
        .memory_byte = kind.memory_byte, .bank_start_number = kind.bank_start_number, .all_data = kind.all_data};
    request.progress = progress.callback();
    result = receive_bank(station.mpu(), station.m(), request);
  }
  if (result.outcome != receive_outcome::received) fail_file(file, message_line(receive_report(result)));
  {
    // Taken once the bank is in: the K1's answer is no reason to hold it.
    const edit_locks held = lock_for_change(c, {file});
    save_file(c.files, file, result.bank);
  }
  if (to_library) return add_to_library(c, library->second, file);
  return exit_status::success;
}

}  // namespace k1
