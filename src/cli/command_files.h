#pragma once
// Files as the commands use them: read whole with a bound, a bank checked
// as the Send flow checks it, saved atomically; standard input or output
// where a command takes "-" for a file. Every failure is one line naming
// the file as the user gave it, in the program's own words ("File Not
// Found", "Disk Full").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "platform/files/file_system.h"

namespace k1 {

struct command_context;

// Generous for a bank file with real-time bytes inside, and for a .syx
// file of many banks; anything longer is no file of ours (/dev/zero).
constexpr size_t longest_bank_file = size_t(1) << 20;
constexpr size_t longest_syx_file = size_t(16) << 20;

// A name typed on the command line, as the bytes it is on disk: the
// program's own names are code page 437, but a shell hands over the
// system's bytes (UTF-8), which must not be converted again.
inline file_name file_as_given(const std::string& name) { return file_name::from_disk(name); }

// The regular file whole, at most `limit` bytes; anything else (a
// directory, a FIFO, a device) fails at once without waiting on it. A
// missing name beside one differing only in case says so: "no such file
// (there is backI.K1)".
std::vector<uint8_t> read_whole_file(file_system& files, const std::string& name, size_t limit);

// The bytes of a bank file, of a .syx file: read whole under their bound.
std::vector<uint8_t> read_bank_file_bytes(file_system& files, const std::string& name);
std::vector<uint8_t> read_syx_file(file_system& files, const std::string& name);

// The bank the file holds, or a failure "FILE: not a K1 bank file".
bank_image read_bank_file(file_system& files, const std::string& name);

// A file a command is about to create: one of exactly that name is a
// failure unless `force`.
void check_new_file(const file_system& files, const std::string& name, bool force);

// The locks of a change of the files `names` (as the user gave them),
// held until the object ends: taken in one order, waited for up to 5
// seconds on the command's clock, else a failure "FILE: busy: another
// command is changing it". Every command that changes a bank file holds
// them from its read to its save.
edit_locks lock_for_change(command_context& c, const std::vector<std::string>& names);

// Replaces the file of exactly that name whole, or leaves it as it was
// and fails "FILE: not saved: ...".
void save_file(file_system& files, const std::string& name, const std::vector<uint8_t>& bytes);

// Where a command takes standard input or output for a file: "-", also
// after "--"; a file of that name is "./-".
inline bool is_standard_stream(const std::string& name) { return name == "-"; }

// As their file counterparts, standard input for "-", under the same
// bounds.
std::vector<uint8_t> read_input_bytes(command_context& c, const std::string& name, size_t limit);
bank_image read_bank_input(command_context& c, const std::string& name);

// A command's output: for "-" standard output, refused when it is a
// terminal (bytes a person cannot read, and which could upset it); else
// check_new_file and save_file.
void check_output(command_context& c, const std::string& name, bool force);
void write_output(command_context& c, const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace k1
