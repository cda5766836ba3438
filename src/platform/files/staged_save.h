#pragma once
// Several files saved as one change, as a swap between two bank files
// needs: every file's new contents are written to a temporary file beside
// it first (prepare), and only once all are whole are they renamed into
// place (commit). A failure while preparing, or when a commit cannot
// begin, leaves every file as it was and no temporary file. A rename that
// fails part-way puts back the files already replaced, from links to their
// old contents made before the first rename (on a file system without
// hard links, a file replaced before the failure stays replaced). Each
// file is saved as file_system::save_replacing saves one: through
// symbolic links, its mode kept, a read-only file refused. A save of two
// files (the most it takes) leaves a change record beside each before its
// first rename, so that a kill between the renames is finished or undone
// by whoever opens either file next (change_record.h).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/files/file_name.h"
#include "platform/files/file_system.h"

namespace k1 {

class staged_save {
 public:
  explicit staged_save(file_system& files);
  // Whatever was prepared and not committed is removed.
  ~staged_save();
  staged_save(const staged_save&) = delete;
  staged_save& operator=(const staged_save&) = delete;

  // Writes `bytes` to a temporary file beside the file `name` saves to,
  // synced to the disk; throws dos_error (and the prepared files stay
  // prepared until commit or the end of this object).
  void prepare(const file_name& name, const std::vector<uint8_t>& bytes);
  // Renames every prepared file over its target, in the order prepared;
  // signals wait until all renames are done. Throws dos_error with every
  // target as it was (see above). Once only.
  void commit();

 private:
  struct entry {
    std::filesystem::path target;
    bool existed = false;
    std::filesystem::path temp;
    int lock_fd = -1;              // holds the temporary file's lock until its rename
    int slot = -1;                 // in the unfinished saves
    std::filesystem::path backup;  // a link to the old contents, while committing
    int backup_fd = -1;
    bool renamed = false;
    uint64_t size = 0;  // of the new contents
    uint64_t hash = 0;
    std::filesystem::path record_temp;  // the change record, while written
    std::filesystem::path record;       // the change record, once in place
  };
  void link_old_contents();
  void write_change_records();
  void drop_change_records() noexcept;
  void roll_back() noexcept;
  void abandon(entry& e) noexcept;
  void drop_backups() noexcept;

  file_system& files_;
  std::vector<entry> entries_;
  bool committed_ = false;
};

}  // namespace k1
