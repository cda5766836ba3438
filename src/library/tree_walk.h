#pragma once
// A directory tree walked for `library add --recursive`, with memory that
// does not grow with its depth beyond the path itself: one directory is
// open at a time, and each level keeps only the names still to visit.
#include <filesystem>
#include <functional>
#include <string>

namespace k1 {

// Calls `file` for every regular file below `root` (a link to one
// counts), depth first in name order, with its path from `root` on. Links
// to directories are not followed: a link back up the tree would walk for
// ever, and a link elsewhere adds what the user did not name. A directory
// that cannot be read and an entry whose path is too long for the system
// to open (PATH_MAX bytes or more) are a line each to `problem`, and the
// walk goes on without them.
void walk_tree(const std::filesystem::path& root, const std::function<void(const std::filesystem::path&)>& file,
               const std::function<void(const std::string&)>& problem);

}  // namespace k1
