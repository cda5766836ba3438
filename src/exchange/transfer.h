#pragma once
// Moving banks between the K1 and the bank files.
#include "program.h"

namespace k1 {

// Asks once at start-up whether a K1 answers.
void check_k1_presence(program& p);

}  // namespace k1
