#pragma once
#include "program/program.h"

namespace k1 {
// Receives the bank kind the receive menu set and saves it under the
// current file name; a failure leaves its message. Closes the bottom bar.
void receive_chosen_bank(program& p);
}  // namespace k1
