#pragma once
#include <string>

#include "exchange/bank_kinds.h"
#include "program/program.h"

namespace k1 {
// Receives a bank of `kind` and saves it as `file`; a failure leaves its
// message. Closes the bottom bar.
void receive_chosen_bank(program& p, const bank_kind& kind, const std::string& file);
}  // namespace k1
