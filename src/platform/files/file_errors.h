#pragma once
// Shared by the files layer's sources: how a failed system call becomes
// the dos_error the program selects on.
#include <filesystem>
#include <string>

#include "platform/files/dos_error.h"

namespace k1::files_detail {

// Throws the DOS error for `err`. ENOENT is told apart by looking at the
// directory `path` lies in: when that is missing too, the path is not found.
[[noreturn]] void throw_errno(int err, const std::string& operation, const std::filesystem::path& path);

[[noreturn]] void throw_dos(int number, const std::string& operation, const std::filesystem::path& path);

// A name the program may hand to the system: not empty, no NUL byte.
void check_name(const std::string& name);

// True for an existing directory (or a link to one).
bool is_a_directory(const std::filesystem::path& path);

}  // namespace k1::files_detail
