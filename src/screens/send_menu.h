#pragma once
// The Send flow's list; its entry, send_menu, is declared with the other
// flow entries.
#include "program/flow_entries.h"
#include "program/program.h"

namespace k1 {
// Closes the file list window and clears the send-active flag.
void quit_flow(program& p);
// Ascending byte order of the texts (CP437) of name table entries 0 to
// last_index; each entry's disk name goes with it.
void sort_names(program_state& st, int16_t last_index);
}  // namespace k1
