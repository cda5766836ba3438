#include "platform/files/directory_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/files/unfinished_saves.h"

namespace k1::files_detail {

namespace {

struct dir_closer {
  void operator()(DIR* d) const { ::closedir(d); }
};

int dot_rank(const std::string& name) {
  if (name == ".") return 0;
  if (name == "..") return 1;
  return 2;
}

}  // namespace

int scan_directory(const std::filesystem::path& dir, const std::string& pattern, scan_options options,
                   std::vector<dir_entry>& out) {
  std::unique_ptr<DIR, dir_closer> d(::opendir(dir.c_str()));
  if (!d) return errno;
  const int dfd = ::dirfd(d.get());
  const size_t first = out.size();
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (e == nullptr) {
      if (errno != 0) return errno;
      break;
    }
    const std::string disk_name = e->d_name;
    const bool dot_entry = disk_name == "." || disk_name == "..";
    if (dot_entry && !options.include_dot_entries) continue;
    if (is_unfinished_save_name(disk_name)) continue;
    std::string name = name_on_screen(disk_name);
    if (!wildcard_match(pattern, name)) continue;
    struct stat st {};
    if (::fstatat(dfd, disk_name.c_str(), &st, 0) != 0) continue;
    const bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir ? !options.include_directories : !S_ISREG(st.st_mode)) continue;
    dir_entry entry;
    entry.name = std::move(name);
    entry.disk_name = disk_name;
    entry.size = is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    entry.is_directory = is_dir;
    entry.read_only = (st.st_mode & S_IWUSR) == 0;
    entry.modified = static_cast<int64_t>(st.st_mtime);
    out.push_back(std::move(entry));
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), [](const dir_entry& a, const dir_entry& b) {
    const int ra = dot_rank(a.name), rb = dot_rank(b.name);
    if (ra != rb) return ra < rb;
    return a.name != b.name ? a.name < b.name : a.disk_name < b.disk_name;
  });
  return 0;
}

}  // namespace k1::files_detail
