#pragma once
// Files as the program sees them: numbered files opened for reading, for
// byte-addressed access or as text; names resolved without regard to case,
// as DOS does, or exactly as given (name_rule). Names cross here: CP437 text on the program's side, UTF-8
// on the disk (file_name). Every failure throws dos_error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/edit_lock.h"
#include "platform/files/file_name.h"

namespace k1 {

// One match of a directory search.
struct dir_entry {
  std::string name;       // CP437, as the screen shows it; not cut to 8.3
  std::string disk_name;  // the name's own bytes, which open the file
  uint64_t size = 0;
  bool is_directory = false;
  bool read_only = false;
  int64_t modified = 0;  // seconds since the epoch, local time for display
};

namespace files_detail {
class directory_reader;
}

// A directory search under way: its matches one at a time as the
// directory is read, so no more of the directory is held than the match in
// hand. A match comes with its names and its kind; its size, time and
// protection are read only when asked for.
class directory_search {
 public:
  directory_search();  // matches nothing
  ~directory_search();
  directory_search(directory_search&&) noexcept;
  directory_search& operator=(directory_search&&) noexcept;

  // The next match; nothing after the last. A directory that cannot be
  // read on throws dos_error.
  std::optional<dir_entry> next();
  // Reads the match's size, time and protection now: false when it is gone.
  bool fill_details(dir_entry& entry) const;

 private:
  friend class file_system;
  std::unique_ptr<files_detail::directory_reader> reader_;
  std::filesystem::path dir_;
};

// How much of a listing its reader keeps. Of the entry lines that do not
// begin with one of `uncounted_prefixes`, only the `most_lines` lowest in
// byte order are written; the others are counted and left out, their
// files never looked at beyond their directory entries. Lines that begin
// with one of `uncounted_prefixes` are written as they come (the reader
// drops them). A listing that leaves lines out sums no sizes: its summary
// gives the number of files only.
struct listing_limit {
  size_t most_lines = SIZE_MAX;
  std::vector<std::string> uncounted_prefixes;
};

// Injected faults: asked before each operation on a path; a non-zero errno
// makes the operation fail as if the system had returned it.
using fault_hook = std::function<int(const std::string& operation, const std::filesystem::path& path)>;

// How a name finds its file. The full screen keeps the DOS rule, where a
// name missing as typed is the one differing only in case; the commands
// for scripts take exactly the name given, as every other Linux program.
enum class name_rule { dos, exact };

class file_system {
 public:
  // Relative names are taken from `current_directory`.
  explicit file_system(std::filesystem::path current_directory, name_rule rule = name_rule::dos);
  ~file_system();
  file_system(const file_system&) = delete;
  file_system& operator=(const file_system&) = delete;

  const std::filesystem::path& current_directory() const { return cwd_; }

  name_rule rule() const { return rule_; }

  // The path a name stands for: each component matched exactly first,
  // else, under the DOS rule, without regard to case (the first in byte
  // order).
  std::filesystem::path resolve(const file_name& name) const;
  bool exists(const file_name& name) const;
  // The path a name would stand for under the DOS rule, whatever this file
  // system's rule: what a missing name may have meant.
  std::filesystem::path resolve_ignoring_case(const file_name& name) const;

  // Numbered files. Opening a number that is open fails with 55.
  void open_input(int number, const file_name& name);   // read only; missing: 53
  void open_binary(int number, const file_name& name);  // read/write, must exist
  void open_text(int number, const file_name& name);    // read as text lines
  void close(int number);                               // closing a number that is not open does nothing
  void close_all();
  bool is_open(int number) const;

  uint64_t length(int number);
  // Byte-addressed access, position counted from 1. A read past the end
  // yields only the bytes that are there.
  std::vector<uint8_t> read_at(int number, uint64_t position, size_t count);
  void write_at(int number, uint64_t position, const std::vector<uint8_t>& bytes);

  std::string read_line(int number);  // without its line end
  bool at_end(int number);

  // Whole-file operations.
  // Writes `bytes` to a temporary file beside the target and renames it
  // over the target only when complete; on failure the temporary file is
  // removed and an existing target is left as it was. A name that is a
  // symbolic link is saved through: the target is the end of the chain,
  // which must be a regular file or missing in a directory that is there
  // (else 75, or 76 for the directory), and every link on the way must be
  // the user's or root's (else 70). The links stay. (Several files saved
  // as one: staged_save.)
  void save_replacing(const file_name& name, const std::vector<uint8_t>& bytes);
  void remove(const file_name& name);

  // Directory search with DOS wildcards (* and ?, without regard to case).
  // `include_directories` is attribute 16. The pattern is CP437 text and
  // may hold a directory part; its name part is matched against each
  // name's CP437 form, a character for a character.
  // open_search reads the directory as its matches are taken; search
  // takes them all at once, details included, sorted by name.
  directory_search open_search(const std::string& pattern, bool include_directories) const;
  std::vector<dir_entry> search(const std::string& pattern, bool include_directories) const;

  // Writes the DOS-style directory listing of `filespec` (CP437) to
  // `output_name` in the current directory, replacing an earlier file of
  // that name. The filespec is only ever matched as a name pattern. The
  // listing is CP437 text, names and directory included. Returns the
  // number of entry lines `limit` left out.
  size_t write_directory_listing(const std::string& filespec, const std::string& output_name,
                                 const listing_limit& limit = {});

  // The locks for changing the files `names` stand for, taken in the order
  // of (device, directory, name) and waited for as `wait` says; throws
  // file_busy when one stays held. Before it returns, a change of two
  // files cut short beside any of them is finished or undone.
  edit_locks lock_for_edit(const std::vector<file_name>& names, const lock_wait& wait);

  // Where the line goes that says a change cut short was finished or
  // undone; nowhere when unset.
  void set_notice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }

  void set_fault_hook(fault_hook hook) { fault_ = std::move(hook); }

 private:
  friend class staged_save;  // one save of several files, with the same faults
  friend class edit_locks;
  // The file a change of `name` writes (the end of its links), or the
  // name's own path when that cannot be told.
  std::filesystem::path edit_target(const std::filesystem::path& path) const;
  // Takes the lock file's lock without waiting: false when another holds it.
  bool take_lock(const std::filesystem::path& lock_file);
  void let_go(const std::filesystem::path& lock_file) noexcept;
  bool holds_lock(const std::filesystem::path& lock_file) const { return held_locks_.count(lock_file) != 0; }
  // Finishes or undoes a change of two files cut short beside `target`,
  // taking the locks it needs that this object does not hold; false when
  // one of them is held elsewhere (the change may still be under way).
  bool settle_unfinished_change(const std::filesystem::path& target);
  // The same, without waiting, for a file about to be read or saved
  // outside a change's locks.
  void settle_before_reading(const std::filesystem::path& path);
  void notify(const std::string& line) const {
    if (notice_) notice_(line);
  }
  struct open_file;
  open_file& file(int number);
  void open_numbered(int number, const file_name& name, int mode);
  bool fill_read_ahead(open_file& f);
  void check_fault(const std::string& operation, const std::filesystem::path& path) const;
  // The errno an injected fault stands for, 0 when none.
  int injected_fault(const std::string& operation, const std::filesystem::path& path) const;

  std::filesystem::path cwd_;
  name_rule rule_;
  std::map<int, std::unique_ptr<open_file>> files_;
  fault_hook fault_;
  std::map<std::filesystem::path, int> held_locks_;  // lock file -> its descriptor
  std::function<void(const std::string&)> notice_;
  std::filesystem::path stuck_reported_;  // said once, not at every look of a wait
};

// DOS wildcard match without regard to case: * any run, ? one character.
bool wildcard_match(const std::string& pattern, const std::string& name);

}  // namespace k1
