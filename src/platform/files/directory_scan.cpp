#include "platform/files/directory_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/unfinished_saves.h"

namespace k1::files_detail {

namespace {

enum class entry_kind { file, directory, other };

entry_kind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return entry_kind::file;
  if (S_ISDIR(mode)) return entry_kind::directory;
  return entry_kind::other;
}

// What the entry is, from the directory where it says so; a link is
// followed, and an entry the directory says nothing about is looked at.
entry_kind kind_of(int dir_fd, const dirent& e) {
  switch (e.d_type) {
    case DT_REG: return entry_kind::file;
    case DT_DIR: return entry_kind::directory;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat st {};
      if (::fstatat(dir_fd, e.d_name, &st, 0) != 0) return entry_kind::other;
      return kind_of_mode(st.st_mode);
    }
    default: return entry_kind::other;
  }
}

}  // namespace

int directory_reader::open(const std::filesystem::path& dir, std::string pattern, scan_options options) {
  // A directory held from an earlier open is closed here, and after a failure none is held.
  dir_.reset(::opendir(dir.c_str()));
  if (!dir_) return errno;
  pattern_ = std::move(pattern);
  options_ = options;
  return 0;
}

bool directory_reader::next(dir_entry& entry, int& error) {
  error = 0;
  if (!dir_) return false;
  const int dir_fd = ::dirfd(dir_.get());
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir_.get());
    if (e == nullptr) {
      error = errno;
      return false;
    }
    const std::string_view disk_name = e->d_name;
    const bool dot_entry = disk_name == "." || disk_name == "..";
    if (dot_entry && !options_.include_dot_entries) continue;
    if (is_hidden_save_file_name(disk_name)) continue;
    std::string name = name_on_screen(disk_name);
    if (!wildcard_match(pattern_, name)) continue;
    const entry_kind kind = kind_of(dir_fd, *e);
    if (kind == entry_kind::other) continue;
    if (kind == entry_kind::directory && !options_.include_directories) continue;
    entry = dir_entry{};
    entry.name = std::move(name);
    entry.disk_name = std::string(disk_name);
    entry.is_directory = kind == entry_kind::directory;
    return true;
  }
}

bool directory_reader::fill_details(dir_entry& entry) const {
  if (!dir_) return false;
  struct stat st {};
  if (::fstatat(::dirfd(dir_.get()), entry.disk_name.c_str(), &st, 0) != 0) return false;
  entry.size = entry.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
  // Only the owner's write bit counts: mode 0444 is read-only, 0644 is not, whoever runs the
  // program.
  entry.read_only = (st.st_mode & S_IWUSR) == 0;
  entry.modified = static_cast<int64_t>(st.st_mtime);
  return true;
}

}  // namespace k1::files_detail
