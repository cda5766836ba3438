// k1tonquill send FILE [--to TARGET] [--pause MS] [--quiet]
#include <charconv>
#include <string>
#include <vector>

#include "cli/bank_kind_names.h"
#include "cli/bank_writes.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/k1_station.h"
#include "cli/write_journal.h"
#include "exchange/send_bank.h"

namespace k1 {
namespace {

constexpr long shortest_pause_ms = 1000;
constexpr long longest_pause_ms = 60000;
constexpr double ms_per_second = 1000.0;

// All Data is ruled out first, because the test after it looks at the first block alone.
std::string bank_kind_words(const bank_image& bank) {
  if (bank.all_data()) return "an All Data bank";
  return bank.blocks.front().bank_start_number == multi_bank ? "a Multi bank" : "a Single bank";
}

const bank_kind& target_from(const parsed_arguments& a, const bank_image& bank, const std::string& file) {
  const auto to = a.options.find("--to");
  if (to == a.options.end()) return target_named_by_header(bank);
  const std::vector<const bank_kind*> offered = targets_for(bank);
  for (const bank_kind* k : offered) {
    if (k->command_name == to->second) return *k;
  }
  fail_usage("--to " + to->second + ": " + file + " holds " + bank_kind_words(bank) + ", which goes to " +
             names_listed(offered));
}

double pause_from(const parsed_arguments& a) {
  const auto pause = a.options.find("--pause");
  if (pause == a.options.end()) return default_block_pause;
  const std::string& text = pause->second;
  long ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // from_chars stops at the first character that is no digit, so "1500ms" reads as 1500 and only
  // the test of end refuses it. Empty text and numbers too large for a long come back as errors;
  // 1000 and 60000 themselves are accepted.
  if (error != std::errc() || end != text.data() + text.size() || ms < shortest_pause_ms || ms > longest_pause_ms) {
    fail_usage("--pause " + text + ": milliseconds from 1000 to 60000");
  }
  return double(ms) / ms_per_second;
}

}  // namespace

int run_send(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const link_choice choice = link_choice_of(a);
  const double pause = pause_from(a);
  const bank_image bank = read_bank_file(c.files, file);
  const bank_kind& target = target_from(a, bank, file);

  // Before the K1 is reached: without a journal nothing is written.
  write_journal journal(c, a);

  k1_station station(c, choice);
  const bank_send send{.target = &target,
                       .pause_seconds = pause,
                       .progress_shown = c.progress_shown && !a.has("--quiet"),
                       .name = file,
                       .what = "bank file " + file};
  c.out.write(send_bank_journaled(c, station, journal, bank, send).answer + "\n");
  return exit_status::success;
}

}  // namespace k1
