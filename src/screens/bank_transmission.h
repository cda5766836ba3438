#pragma once
#include "exchange/bank_kinds.h"
#include "program/program.h"

namespace k1 {
// Sends the bank file open as file 1 to the target the menu chose, showing
// "Sending Data as ..." with its label in the bottom bar meanwhile, and
// leaves the K1's answer in the message text. A file that is no longer
// exactly one bank is not sent. Clears the send-active flag.
void send_chosen_bank(program& p, const bank_kind& target);
}  // namespace k1
