#pragma once
#include "program.h"

namespace k1 {
// The Send flow: the sorted list of bank files and the choice of one.
void send_menu(program& p);
// Closes the file list window and clears the send-active flag.
void quit_flow(program& p);
// Ascending byte order of the texts (CP437) of name table entries 0 to
// last_index; each entry's disk name goes with it.
void sort_names(program_state& st, int16_t last_index);
}  // namespace k1
