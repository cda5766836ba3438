// k1tonquill audition FILE [SLOT] [--at K1SLOT] [--channel N] [--hold MS] [--keep]
#include <optional>
#include <string>

#include "cli/audition_options.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/k1_slot_argument.h"
#include "cli/k1_station.h"
#include "cli/patch_writes.h"
#include "cli/write_journal.h"
#include "exchange/bank_file.h"
#include "exchange/patch_exchange.h"
#include "platform/pc/deferred_ending.h"

namespace k1 {
namespace {

constexpr long shortest_hold_ms = 100;
constexpr long longest_hold_ms = 10000;
constexpr long default_hold_ms = 1500;
constexpr double ms_per_second = 1000.0;

// The slot the patch is played from.
k1_slot audition_slot(const parsed_arguments& a, const patch_to_send& patch) {
  const k1_slot slot = audition_at_of(a).value_or(default_audition_slot(patch.multi));
  check_patch_fits(patch, slot);
  return slot;
}

// The slot's own patch put back, the journal told; a second signal
// meanwhile leaves the undo named on standard error.
std::string write_back(k1_station& station, write_journal& journal, deferred_ending& ending, const k1_slot& at,
                       const std::vector<uint8_t>& own, const journaled_write& wrote) {
  const std::string undo_hint =
      wrote.entry != 0 ? "; k1tonquill undo " + std::to_string(wrote.entry) + " restores it" : "";
  ending.set_last_words("k1tonquill: " + k1_slot_text(at) + ": its own patch not written back: stopped" + undo_hint);
  const send_result back = put_patch(station.mpu(), station.m(), at, own);
  station.drain_link();
  if (back.outcome != send_outcome::written) {
    fail_file(k1_slot_text(at), "its own patch not written back: " + message_line(send_report(back)) + undo_hint);
  }
  journal.mark_undone(wrote.entry);
  ending.set_last_words("");
  return record_name_text(own) + " written back";
}

}  // namespace

int run_audition(command_context& c, const parsed_arguments& a) {
  const std::optional<std::string> slot =
      a.positionals.size() > 1 ? std::optional<std::string>(a.positionals[1]) : std::nullopt;
  const patch_to_send patch = patch_from_file(c.files, a.positionals[0], slot);
  const k1_slot at = audition_slot(a, patch);
  const audition_chord chord{.midi_channel = audition_channel_of(a),
                             .hold_seconds = double(number_option(a, "--hold", shortest_hold_ms, longest_hold_ms,
                                                                  default_hold_ms, "milliseconds from 100 to 10000")) /
                                             ms_per_second};
  const link_choice choice = link_choice_of(a);
  write_journal journal(c, a);

  k1_station station(c, choice);
  // The slot's own patch is needed to write it back, journal or not.
  const std::vector<uint8_t> own = fetch_slot(station, at);
  // From the first write on, a signal ends the audition only once the
  // slot has its own patch back.
  deferred_ending ending;
  const auto signalled = [&] { return ending.pending_signal() != 0; };
  try {
    const journaled_write wrote = write_patch_journaled(station, journal, at, patch.record, patch.name, own);
    if (!signalled()) play_audition(station.mpu(), station.m(), at, chord, signalled);
    if (a.has("--keep") && !signalled()) {
      c.out.write(k1_slot_text(at) + ": " + patch.name + " played and kept\n");
      return exit_status::success;
    }
    const std::string back = write_back(station, journal, ending, at, own, wrote);
    if (signalled()) {
      write_failure(c, k1_slot_text(at) + ": audition stopped by a signal; " + back);
      return signal_exit_status(ending.pending_signal());
    }
    c.out.write(k1_slot_text(at) + ": " + patch.name + " played; " + back + "\n");
    return exit_status::success;
  } catch (const command_failure& f) {
    if (!signalled()) throw;
    write_failure(c, f.what());
    return signal_exit_status(ending.pending_signal());
  }
}

}  // namespace k1
