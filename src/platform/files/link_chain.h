#pragma once
// The file a save under a name writes: the end of the chain of symbolic
// links the name may be, so that the links stay and the file they point
// to gets the bank. Shared by the saves and the locks of a change, which
// must agree on which file a name stands for.
#include <sys/stat.h>

#include <filesystem>

namespace k1::files_detail {

struct save_target {
  std::filesystem::path path;
  bool exists = false;
  struct stat st {};
};

// That end must be a regular file, or nothing in a directory that is
// there; every link on the way the user's or root's. Throws dos_error.
save_target follow_links(const std::filesystem::path& named);

// `p` with its directory as the system resolves it (no link, no "..") so
// that every name of one file gives one lock and one record path; as it
// is, made plain, when the directory cannot be resolved.
std::filesystem::path in_real_directory(const std::filesystem::path& p);

}  // namespace k1::files_detail
