#include "platform/files/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/files/file_errors.h"
#include "platform/files/open_file.h"

namespace k1 {

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

struct dir_closer {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The entry of `dir` that `component` names without regard to case, the
// first in byte order when several do; empty when none does.
std::string case_variant(const std::filesystem::path& dir, const std::string& component) {
  std::unique_ptr<DIR, dir_closer> d(::opendir(dir.c_str()));
  if (!d) return {};
  std::string best;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string name = e->d_name;
    if (!same_ignoring_case(name, component)) continue;
    if (best.empty() || name < best) best = name;
  }
  return best;
}

// 0 when the entry is there, else why not.
int entry_error(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? 0 : errno;
}

}  // namespace

file_system::file_system(std::filesystem::path current_directory, name_rule rule)
    : cwd_(std::move(current_directory)), rule_(rule) {}
file_system::~file_system() {
  for (const auto& [lock_file, fd] : held_locks_) ::close(fd);
}

std::filesystem::path file_system::resolve(const file_name& file) const {
  if (rule_ == name_rule::exact) {
    const std::string& name = file.on_disk();
    return !name.empty() && name.front() == '/' ? std::filesystem::path(name) : cwd_ / name;
  }
  return resolve_ignoring_case(file);
}

std::filesystem::path file_system::resolve_ignoring_case(const file_name& file) const {
  const std::string& name = file.on_disk();
  const bool absolute = !name.empty() && name.front() == '/';
  std::filesystem::path result = absolute ? std::filesystem::path("/") : cwd_;
  bool matching = true;  // once a component is missing, the rest stays as typed
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string component = name.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const int err = (!matching || component == "." || component == "..") ? 0 : entry_error(result / component);
    if (err == 0) {
      result /= component;
      continue;
    }
    // Only a component that is really absent is looked for in other case;
    // one we may not look at (EACCES) stays as typed and fails on use.
    if (err == ENOENT) {
      const std::string variant = case_variant(result, component);
      if (!variant.empty()) {
        result /= variant;
        continue;
      }
    }
    matching = false;
    result /= component;
  }
  if (!name.empty() && name.back() == '/') result /= "";
  return result;
}

bool file_system::exists(const file_name& name) const {
  const std::string& bytes = name.on_disk();
  if (bytes.empty() || bytes.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(resolve(name).c_str(), &st) == 0;
}

int file_system::injected_fault(const std::string& operation, const std::filesystem::path& path) const {
  return fault_ ? fault_(operation, path) : 0;
}

void file_system::check_fault(const std::string& operation, const std::filesystem::path& path) const {
  if (const int err = injected_fault(operation, path)) files_detail::throw_errno(err, operation, path);
}

}  // namespace k1
