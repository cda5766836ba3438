#pragma once
#include "program.h"

namespace k1 {
// Examines the current file, shows its kind and patch names, and offers
// the fitting target menu when an interface is present.
void check_bank_file(program& p);
// Pages an All Data file's viewer through its three banks.
void view_next_page(program& p);
}  // namespace k1
