#pragma once
// Reading one directory's entries that match a name pattern, one at a
// time; shared by the search and the listing.
#include <dirent.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/file_system.h"

namespace k1::files_detail {

struct scan_options {
  bool include_directories = false;
  bool include_dot_entries = false;  // "." and "..", when the pattern takes them
};

// The regular files (and directories, when asked) of a directory whose
// names, in their CP437 form, match a pattern, in the order the directory
// holds them. An entry's kind comes from the directory itself where it
// says; a link, or an entry whose kind the directory does not say, is
// looked at once to see what it names. A broken link, a device or a FIFO
// is no DOS file and is left out, as are the temporary files of saves.
// Size, time and protection are read only for the entries asked about.
class directory_reader {
 public:
  // 0, or the errno that kept `dir` from being opened.
  int open(const std::filesystem::path& dir, std::string pattern, scan_options options);

  // The next match, its name and kind filled in: false after the last one
  // or when reading fails, with `error` the errno then (0 at the end).
  bool next(dir_entry& entry, int& error);

  // Reads the entry's size, time and protection: false when it is gone.
  bool fill_details(dir_entry& entry) const;

 private:
  struct dir_closer {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, dir_closer> dir_;
  std::string pattern_;
  scan_options options_;
};

}  // namespace k1::files_detail
