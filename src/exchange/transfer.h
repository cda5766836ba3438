#pragma once
// Moving banks between the K1 and the bank files.
#include "program.h"

namespace k1 {

// Sends the bank file open as file 1, replacing the target bytes of its
// header unless a command-line send runs, and reports the K1's answer.
void send_bank(program& p);
void await_write_answer(program& p);

// Asks once at start-up whether a K1 answers.
void check_k1_presence(program& p);

}  // namespace k1
