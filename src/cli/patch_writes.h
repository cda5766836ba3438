#pragma once
// One patch written into one slot of the K1 under the journal: what the
// slot held is fetched and recorded first, then the write is made and its
// outcome settles the entry.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/k1_slot_argument.h"
#include "cli/k1_station.h"
#include "cli/write_journal.h"
#include "exchange/k1_slot.h"
#include "exchange/patch_exchange.h"

namespace k1 {

struct journaled_write {
  journal_id entry = 0;      // 0 when nothing was journaled
  std::vector<uint8_t> was;  // what the slot held, when it was fetched
};

// What `slot` holds now, or the command fails with the K1's message.
std::vector<uint8_t> fetch_slot(k1_station& station, const k1_slot& slot);

// Writes `record` into `slot`; fails the command with the K1's answer
// when it was not written (its journal entry kept when the K1 may have
// written it). `was` is what the slot held when the caller fetched it
// already; else the slot is fetched here when the journal is active.
journaled_write write_patch_journaled(k1_station& station, write_journal& journal, const k1_slot& slot,
                                      const std::vector<uint8_t>& record, const std::string& what,
                                      std::optional<std::vector<uint8_t>> was = std::nullopt,
                                      std::optional<journal_id> undoes = std::nullopt);

// The whole of put and library put once the patch and the slot are
// known: the fitting checked, the journal opened before the K1 is reached
// (without one nothing is written), the write made and its line said.
int put_patch_into(command_context& c, const parsed_arguments& a, const patch_to_send& patch, const k1_slot& to);

}  // namespace k1
