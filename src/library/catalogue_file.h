#pragma once
// Finding, creating and opening the catalogue file. A file that exists is
// looked at before anything is written to it: an empty file, another
// program's SQLite file, a damaged one or one of a newer version is
// refused and left exactly as it is.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "library/sqlite_database.h"

namespace k1 {

// $XDG_DATA_HOME/k1tonquill/library.sqlite, ~/.local/share/... when the
// variable is unset or not an absolute path; nothing without a home.
using environment_lookup = std::function<std::optional<std::string>(const std::string& name)>;
std::optional<std::string> default_library_path(const environment_lookup& env);
std::optional<std::string> default_library_path();

enum class catalogue_use {
  read,   // a missing file reads as an empty catalogue and is not created
  write,  // a missing file is created, with its directory
};

class catalogue;

// Throws library_error naming the file, with one line saying why. A path
// is always a file name, never a URI or ":memory:". A file that is only
// read and cannot be written (or its directory cannot) is opened
// read-only, or immutable where nothing can be made beside it. Whatever
// the file holds is only data: its schema must be the one this program
// makes for its version, and no SQL stored in it ever runs.
std::unique_ptr<sqlite_database> open_catalogue_file(const std::string& path, catalogue_use use,
                                                     const busy_wait& wait = busy_wait::system());

// Whether `candidate` is the catalogue at `catalogue_path` or its -wal,
// -shm or -journal: the same file (device and inode: a hard or symbolic
// link to it is), or, for a file not there yet, the same name. No command
// writes an output there.
bool is_catalogue_file(const std::string& catalogue_path, const std::filesystem::path& candidate);
// The same for the file `cat` has open; never for one in memory.
bool is_catalogue_file(const catalogue& cat, const std::filesystem::path& candidate);

// The line for a lock held past the wait, or for a damaged file met while
// working on it; other SQLite failures are worded by SQLite.
std::string catalogue_failure_text(const sqlite_error& e);

}  // namespace k1
