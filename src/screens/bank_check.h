#pragma once
#include <string>

#include "program.h"

namespace k1 {
// Examines the current file, shows its kind and patch names, and offers
// the fitting target menu when an interface is present.
void check_bank_file(program& p);
// "  NAME is Not a K1" padded to 29 characters, then " System Exclusive
// File": the message for a file that is no bank.
std::string not_a_bank_file_message(const std::string& name);
// Pages an All Data file's viewer through its three banks.
void view_next_page(program& p);
}  // namespace k1
