#pragma once
// The Receive flow; its entry, receive_menu, is declared with the other
// flow entries.
#include "exchange/bank_kinds.h"
#include "program/flow_entries.h"
#include "program/program.h"

namespace k1 {
// Asks for the name of the file to hold a bank of `kind`, confirms an
// overwrite, then receives.
void file_name_entry(program& p, const bank_kind& kind);
}  // namespace k1
