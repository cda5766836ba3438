#pragma once
// Files as the commands use them: read whole with a bound, a bank checked
// as the Send flow checks it, saved atomically. Every failure is one line
// naming the file as the user gave it, in the program's own words ("File
// Not Found", "Disk Full").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "platform/files/file_system.h"

namespace k1 {

// Generous for a bank file with real-time bytes inside, and for a .syx
// file of many banks; anything longer is no file of ours (/dev/zero).
constexpr size_t longest_bank_file = size_t(1) << 20;
constexpr size_t longest_syx_file = size_t(16) << 20;

std::vector<uint8_t> read_whole_file(const file_system& files, const std::string& name, size_t limit);

// The bank the file holds, or a failure "FILE: not a K1 bank file".
bank_image read_bank_file(const file_system& files, const std::string& name);

// A file a command is about to create: one of that name, or of a name
// differing only in case, is a failure unless `force`.
void check_new_file(const file_system& files, const std::string& name, bool force);

// Replaces the file (or the one whose name differs only in case) whole,
// or leaves it as it was and fails "FILE: not saved: ...".
void save_file(file_system& files, const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace k1
