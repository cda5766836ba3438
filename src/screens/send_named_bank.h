#pragma once
#include <string>

#include "exchange/exchange_report.h"
#include "program/program.h"

namespace k1 {
// Sends a bank file named from outside the Send flow's list (the patch
// library's browser) the way that flow sends the file chosen in it: the
// check and viewer, then the target menu. The interface is probed for
// first while none has been found. Returns what the flow ends with
// saying: the result, a file failure or the missing interface (an empty
// text for nothing); the windows its screens opened are closed again.
k1_message send_named_bank_file(program& p, const std::string& name);
}  // namespace k1
