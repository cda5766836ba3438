#pragma once
// The journal a command writes under: the catalogue that --library names
// (or the default one), opened before anything is written, so that what
// a write overwrites is on record first.
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "exchange/send_bank.h"
#include "library/journal.h"
#include "library/sqlite_database.h"

namespace k1 {

inline constexpr option_rule catalogue_option{"--library", true, true};
inline constexpr option_rule no_backup_option{"--no-backup"};

class write_journal {
 public:
  // Fails the command with one line when the catalogue cannot be written,
  // unless `--no-backup` was given, which opens none.
  write_journal(command_context& c, const parsed_arguments& a);
  // For a file change, which goes on without a journal: the journal when
  // a catalogue can be written, else an inactive one whose why_inactive()
  // says what stood in the way.
  static std::unique_ptr<write_journal> open_if_possible(command_context& c, const parsed_arguments& a);
  ~write_journal();
  write_journal(const write_journal&) = delete;
  write_journal& operator=(const write_journal&) = delete;

  bool active() const { return db_ != nullptr; }
  // For one opened with open_if_possible: why it is not active.
  const std::string& why_inactive() const { return why_inactive_; }
  // Recorded as pending and on disk before the write is made; 0 when the
  // journal is not active.
  journal_id before_write(const journal_entry& entry);
  // Kept when the K1 may have written (written, no answer, looped),
  // dropped when it refused.
  void after_write(journal_id id, const send_result& result);
  // The same for a write that was made or, `written` false, was not.
  void settle(journal_id id, bool written);
  void mark_undone(journal_id id);
  journal& entries() { return *journal_; }
  const std::string& path() const { return path_; }

 private:
  write_journal() = default;
  // Throws library_error when the catalogue cannot be written.
  void open(command_context& c, const std::string& path);

  std::string path_;
  std::string why_inactive_;
  std::unique_ptr<sqlite_database> db_;
  std::unique_ptr<journal> journal_;
};

// Whether the K1 may have written some of what was sent: anything but a
// refusal of the first block.
bool may_have_written(const send_result& result);

// The catalogue file the options name: --library=PATH, else the default.
std::optional<std::string> catalogue_path_of(const parsed_arguments& a);
// How long the catalogue's lock is waited for, on the command's clock.
busy_wait command_busy_wait(const command_context& c);

}  // namespace k1
