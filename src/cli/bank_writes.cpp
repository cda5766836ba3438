#include "cli/bank_writes.h"

#include <algorithm>

#include "cli/progress_line.h"
#include "exchange/exchange_report.h"
#include "exchange/receive_bank.h"

namespace k1 {

std::vector<uint8_t> fetch_bank_file(command_context& c, k1_station& station, const bank_kind& kind,
                                     const std::string& name, bool progress_shown) {
  receive_result fetched;
  {
    progress_line progress(c.err, progress_shown, "fetching");
    receive_request request = receive_request_for(kind);
    request.progress = progress.callback();
    fetched = receive_bank(station.mpu(), station.m(), request);
  }
  if (fetched.outcome != receive_outcome::received) {
    fail_file(name, "what " + std::string(kind.command_name) +
                        " holds could not be fetched: " + message_line(receive_report(fetched)) + "; nothing written");
  }
  return fetched.bank;
}

bank_sent send_bank_journaled(command_context& c, k1_station& station, write_journal& journal, const bank_image& bank,
                              const bank_send& send, std::optional<std::vector<uint8_t>> was,
                              std::optional<journal_id> undoes) {
  const bank_kind& target = *send.target;
  if (journal.active() && !was) was = fetch_bank_file(c, station, target, send.name, send.progress_shown);
  journal_id entry = 0;
  if (journal.active()) {
    entry = journal.before_write({.made = "",
                                  .target = journal_target::k1_bank,
                                  .place = std::string(target.command_name),
                                  .what = send.what,
                                  .written = bank.bytes,
                                  .was = was,
                                  .state = journal_state::pending,
                                  .undoes = undoes,
                                  .change_of = std::nullopt});
  }
  send_request request = bank_send_request(bank, send_target{target.memory_byte, target.bank_start_number});
  request.pause_seconds = send.pause_seconds;
  send_result result;
  {
    progress_line progress(c.err, send.progress_shown, "sending");
    request.progress = progress.callback();
    result = send_bank(station.mpu(), station.m(), request);
    // The bank file's trailing byte may still wait in the link after the
    // K1 has answered the last block: it goes before the run ends.
    station.drain_link();
  }
  journal.after_write(entry, result);
  std::string line = message_line(send_report(result));
  if (result.outcome != send_outcome::written) {
    if (entry != 0 && may_have_written(result)) {
      line += " (the K1 may have written some of it: k1tonquill undo " + std::to_string(entry) +
              " puts back what was there)";
    }
    fail_file(send.name, line);
  }
  return {entry, line};
}

bool same_records(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const std::optional<bank_image> x = read_bank_image(a);
  const std::optional<bank_image> y = read_bank_image(b);
  if (!x || !y || x->blocks.size() != y->blocks.size()) return false;
  for (size_t block = 0; block < x->blocks.size(); ++block) {
    for (int index = 0; index < records_per_block; ++index) {
      const std::span<const uint8_t> rx = x->record(block, index);
      const std::span<const uint8_t> ry = y->record(block, index);
      if (!std::equal(rx.begin(), rx.end(), ry.begin(), ry.end())) return false;
    }
  }
  return true;
}

}  // namespace k1
