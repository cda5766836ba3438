#include "library/tree_walk.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <vector>

namespace k1 {
namespace {

namespace fs = std::filesystem;

// What is left of one directory on the way down: its entries' names, not
// their paths, so a deep tree costs its depth and no more.
struct level {
  std::vector<std::string> names;
  size_t next = 0;
  size_t path_length = 0;  // of the directory's path in the walk's one path
};

// The names in `dir`, sorted; the directory is closed again at once.
bool read_names(const std::string& dir, std::vector<std::string>& names,
                const std::function<void(const std::string&)>& problem) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    problem(dir + ": cannot be read (" + ec.message() + ")");
    return false;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  if (ec) problem(dir + ": cannot be read to its end (" + ec.message() + ")");
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

void walk_tree(const fs::path& root, const std::function<void(const fs::path&)>& file,
               const std::function<void(const std::string&)>& problem) {
  std::string path = root.string();
  std::vector<level> levels(1);
  if (!read_names(path, levels.back().names, problem)) return;
  levels.back().path_length = path.size();
  while (!levels.empty()) {
    level& here = levels.back();
    if (here.next == here.names.size()) {
      levels.pop_back();
      continue;
    }
    path.resize(here.path_length);
    if (path.empty() || path.back() != '/') path += '/';
    path += here.names[here.next++];
    if (path.size() >= size_t(PATH_MAX)) {
      problem(path + ": path too long (" + std::to_string(PATH_MAX) + " bytes or more) (skipped)");
      continue;
    }
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec) {
      // One gone since its directory was read is no longer there to add.
      if (ec != std::errc::no_such_file_or_directory) problem(path + ": cannot be read (" + ec.message() + ")");
      continue;
    }
    if (fs::is_directory(own)) {
      level below;
      below.path_length = path.size();
      if (read_names(path, below.names, problem)) levels.push_back(std::move(below));
      continue;
    }
    const fs::file_status target = fs::status(path, ec);
    if (!ec && fs::is_regular_file(target)) file(path);
  }
}

}  // namespace k1
