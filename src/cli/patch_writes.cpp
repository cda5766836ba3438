#include "cli/patch_writes.h"

#include "exchange/exchange_report.h"

namespace k1 {

std::vector<uint8_t> fetch_slot(k1_station& station, const k1_slot& slot) {
  const patch_fetch_result fetched = fetch_patch(station.mpu(), station.m(), slot);
  if (fetched.outcome != receive_outcome::received) {
    fail_file(k1_slot_text(slot), "what the slot holds could not be fetched: " +
                                      message_line(patch_fetch_report(fetched, slot)) + "; nothing written");
  }
  return fetched.record();
}

journaled_write write_patch_journaled(k1_station& station, write_journal& journal, const k1_slot& slot,
                                      const std::vector<uint8_t>& record, const std::string& what,
                                      std::optional<std::vector<uint8_t>> was, std::optional<journal_id> undoes) {
  journaled_write done;
  if (journal.active() && !was) was = fetch_slot(station, slot);
  if (was) done.was = *was;
  if (journal.active()) {
    done.entry = journal.before_write({.made = "",
                                       .target = journal_target::k1_slot,
                                       .place = k1_slot_text(slot),
                                       .what = what,
                                       .written = record,
                                       .was = was,
                                       .state = journal_state::pending,
                                       .undoes = undoes,
                                       .change_of = std::nullopt});
  }
  const send_result sent = put_patch(station.mpu(), station.m(), slot, record);
  station.drain_link();
  journal.after_write(done.entry, sent);
  if (sent.outcome != send_outcome::written) {
    std::string line = message_line(send_report(sent));
    if (sent.outcome != send_outcome::refused && done.entry != 0) {
      line +=
          " (the K1 may have written it: k1tonquill undo " + std::to_string(done.entry) + " puts back what was there)";
    }
    fail_file(k1_slot_text(slot), line);
  }
  return done;
}

int put_patch_into(command_context& c, const parsed_arguments& a, const patch_to_send& patch, const k1_slot& to) {
  check_patch_fits(patch, to);
  const link_choice choice = link_choice_of(a);
  write_journal journal(c, a);

  k1_station station(c, choice);
  write_patch_journaled(station, journal, to, patch.record, patch.name);
  c.out.write(k1_slot_text(to) + ": " + patch.name + ": Write Successful...\n");
  return exit_status::success;
}

}  // namespace k1
