#pragma once
#include <string>

#include "program.h"

namespace k1 {
// Sends a bank file named from outside the Send flow's list (the patch
// library's browser) the way that flow sends the file chosen in it: the
// check and viewer, then the target menu. The interface is probed for
// first while none has been found. The result, a file failure or the
// missing interface is left in the message text.
void send_named_bank_file(program& p, const std::string& name);
}  // namespace k1
