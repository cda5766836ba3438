#pragma once
#include <cstdint>

#include "program/program.h"

namespace k1 {
// Where a viewed bank goes: one-row menus in the bottom window. Each
// returns once a target has been sent or Quit chosen; the result of a
// send is left in the message text for the caller to show.

// `first_item` is where the light bar starts: 1 'I', 2 'i', 3 'E', 4 'e'.
void single_target_menu(program& p, int16_t first_item = 1);
void multi_target_menu(program& p);
// Stays open while View pages the viewer through the file's three banks.
void all_data_target_menu(program& p);
}  // namespace k1
