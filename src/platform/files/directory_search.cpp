// The directory search behind the program's file lists.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/directory_scan.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_system.h"

namespace k1 {

// These are defined here, not in the header, because file_system.h only declares directory_reader
// and unique_ptr needs the whole type to delete one.
directory_search::directory_search() = default;
directory_search::~directory_search() = default;
directory_search::directory_search(directory_search&&) noexcept = default;
directory_search& directory_search::operator=(directory_search&&) noexcept = default;

std::optional<dir_entry> directory_search::next() {
  // No reader means a search that matches nothing or one that has ended.
  if (!reader_) return std::nullopt;
  dir_entry entry;
  int err = 0;
  if (reader_->next(entry, err)) return entry;
  // Closes the directory at the end or on failure, so an error is thrown once and later calls
  // return nothing. fill_details also returns false from then on.
  reader_.reset();
  if (err != 0) files_detail::throw_errno(err, "search", dir_);
  return std::nullopt;
}

bool directory_search::fill_details(dir_entry& entry) const { return reader_ && reader_->fill_details(entry); }

directory_search file_system::open_search(const std::string& pattern, bool include_directories) const {
  directory_search found;
  if (pattern.empty()) return found;
  if (pattern.find('\0') != std::string::npos) {
    throw dos_error(dos_errors::bad_file_name, "the pattern is not a file name");
  }
  const size_t slash = pattern.rfind('/');
  const std::string name_part = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (name_part.empty()) return found;
  std::filesystem::path dir = cwd_;
  if (slash != std::string::npos) dir = resolve(slash == 0 ? std::string("/") : pattern.substr(0, slash));

  int err = injected_fault("search", dir);
  auto reader = std::make_unique<files_detail::directory_reader>();
  if (err == 0) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
      err = errno;
    else if (!S_ISDIR(st.st_mode))
      err = ENOTDIR;
    else
      err = reader->open(dir, name_part, {include_directories, false});
  }
  // The directory searched is itself the path: missing means path not found.
  if (err == ENOENT || err == ENOTDIR) files_detail::throw_dos(dos_errors::path_not_found, "search", dir);
  if (err != 0) files_detail::throw_errno(err, "search", dir);
  found.reader_ = std::move(reader);
  found.dir_ = std::move(dir);
  return found;
}

std::vector<dir_entry> file_system::search(const std::string& pattern, bool include_directories) const {
  directory_search matches = open_search(pattern, include_directories);
  std::vector<dir_entry> found;
  while (std::optional<dir_entry> e = matches.next()) {
    // An entry that vanished after it was read is dropped and the search goes on.
    if (matches.fill_details(*e)) found.push_back(std::move(*e));
  }
  std::sort(found.begin(), found.end(), [](const dir_entry& a, const dir_entry& b) {
    // Two disk names can share one CP437 form, for instance when both show "?" for different
    // characters; the disk bytes then settle the order.
    return a.name != b.name ? a.name < b.name : a.disk_name < b.disk_name;
  });
  return found;
}

}  // namespace k1
