#pragma once
#include <string>

#include "platform/files/file_name.h"
#include "program/program.h"

namespace k1 {
// Examines the current file, shows its kind and patch names, and offers
// the fitting target menu when an interface is present. The file is the
// one the current file name stands for, or `file`, the name it has on
// disk, while the current file name is what the screen shows of it.
void check_bank_file(program& p);
void check_bank_file(program& p, const file_name& file);
// "  NAME is Not a K1" padded to 29 characters, then " System Exclusive
// File": the message for a file that is no bank.
std::string not_a_bank_file_message(const std::string& name);
// Pages an All Data file's viewer through its three banks.
void view_next_page(program& p);
}  // namespace k1
