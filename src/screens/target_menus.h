#pragma once
#include <cstdint>

#include "exchange/bank_kinds.h"
#include "program/program.h"

namespace k1 {
// Where a viewed bank goes: one-row menus in the bottom window. Each
// returns once a target has been sent or Quit chosen; the result of a
// send is left in the message text for the caller to show.
//
// The menu of the targets a bank of `file_kind` may go to. A Single
// bank's menu starts on the file's own bank; All Data's stays open while
// View pages the viewer through the file's three banks.
void target_menu(program& p, const bank_kind& file_kind);
}  // namespace k1
