#pragma once
// A bank sent to the K1 under the journal: what the target bank (or, for
// All Data, the three banks of the memory) holds is fetched and recorded
// first, then the bank goes out and its answers settle the entry.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/k1_station.h"
#include "cli/write_journal.h"
#include "exchange/bank_kinds.h"
#include "exchange/bank_layout.h"
#include "exchange/send_bank.h"

namespace k1 {

struct bank_send {
  const bank_kind* target = nullptr;
  double pause_seconds = default_block_pause;
  bool progress_shown = false;
  // Named in a failure line: the file sent, or the bank undone.
  std::string name;
  // In the journal's words: "bank file x.k1", "undo of 3".
  std::string what;
};

// The bank file of what `kind` holds on the K1 now, or the command fails
// naming `name` with the K1's message.
std::vector<uint8_t> fetch_bank_file(command_context& c, k1_station& station, const bank_kind& kind,
                                     const std::string& name, bool progress_shown);

struct bank_sent {
  journal_id entry = 0;  // 0 when nothing was journaled
  std::string answer;    // the K1's answer as the Send flow words it
};

// Sends `bank` to the target, journaled when the journal is active (what
// the target held being `was` when the caller fetched it, else fetched
// here); fails the command with the K1's answer when not every block was
// written, saying when the K1 may have written some.
bank_sent send_bank_journaled(command_context& c, k1_station& station, write_journal& journal, const bank_image& bank,
                              const bank_send& send, std::optional<std::vector<uint8_t>> was = std::nullopt,
                              std::optional<journal_id> undoes = std::nullopt);

// Two bank files hold the same records, block for block; their headers
// (a bank sent elsewhere names another bank) and trailing bytes aside.
bool same_records(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace k1
