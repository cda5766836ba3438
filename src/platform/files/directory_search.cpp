// The directory search behind the program's file lists.
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/directory_scan.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_system.h"

namespace k1 {

std::vector<dir_entry> file_system::search(const std::string& pattern, bool include_directories) const {
  if (pattern.empty()) return {};
  if (pattern.find('\0') != std::string::npos) {
    throw dos_error(dos_errors::bad_file_name, "the pattern is not a file name");
  }
  const size_t slash = pattern.rfind('/');
  const std::string name_part = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (name_part.empty()) return {};
  std::filesystem::path dir = cwd_;
  if (slash != std::string::npos) dir = resolve(slash == 0 ? std::string("/") : pattern.substr(0, slash));

  int err = injected_fault("search", dir);
  std::vector<dir_entry> found;
  if (err == 0) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) err = errno;
    else if (!S_ISDIR(st.st_mode)) err = ENOTDIR;
    else err = files_detail::scan_directory(dir, name_part, {include_directories, false}, found);
  }
  // The directory searched is itself the path: missing means path not found.
  if (err == ENOENT || err == ENOTDIR) files_detail::throw_dos(dos_errors::path_not_found, "search", dir);
  if (err != 0) files_detail::throw_errno(err, "search", dir);
  return found;
}

}  // namespace k1
