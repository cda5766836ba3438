#pragma once
// Reading one directory's entries that match a name pattern; shared by the
// search and the listing.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace k1::files_detail {

struct scan_options {
  bool include_directories = false;
  bool include_dot_entries = false;  // "." and "..", when the pattern takes them
};

// Appends the regular files (and directories, when asked) of `dir` whose
// names, in their CP437 form, match `pattern`, sorted by that form with
// "." and ".." first. Links are
// followed; a broken link, a device or a FIFO is no DOS file and is left
// out, as are the temporary files of saves. Returns 0 or the errno that
// stopped the reading.
int scan_directory(const std::filesystem::path& dir, const std::string& pattern, scan_options options,
                   std::vector<dir_entry>& out);

}  // namespace k1::files_detail
