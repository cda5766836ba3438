#pragma once
// The Receive flow; its entry, receive_menu, is declared with the other
// flow entries.
#include "program/flow_entries.h"
#include "program/program.h"

namespace k1 {
// Asks for the bank file name, confirms an overwrite, then receives.
void file_name_entry(program& p);
}  // namespace k1
