#pragma once
#include "program.h"

namespace k1 {
// The main menu's Receive item: the nine ways of fetching a bank.
void receive_menu(program& p);
// Asks for the bank file name, confirms an overwrite, then receives.
void file_name_entry(program& p);
}  // namespace k1
