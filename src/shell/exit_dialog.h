#pragma once
#include "program/program.h"

namespace k1 {
// "Exit to DOS": returns when Cancel is chosen; " Exit " releases the
// driver and ends the program (throws program_exit).
void exit_dialog(program& p);
}  // namespace k1
