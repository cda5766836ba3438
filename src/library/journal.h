#pragma once
// The journal of writes: what a command wrote to the K1 or to a bank file
// and what was there before, kept in the catalogue file so that `undo`
// can put it back. The newest entries are kept; older ones fall away.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/sqlite_database.h"

namespace k1 {

using journal_id = long long;

constexpr size_t journal_capacity = 1000;

enum class journal_target { k1_slot, k1_bank, file };
enum class journal_state { pending, kept, undone };

struct journal_entry {
  journal_id id = 0;
  std::string made;  // ISO 8601, UTC
  journal_target target = journal_target::k1_slot;
  // A K1 slot (I:A-1), a K1 bank by its command-line name, or a path.
  std::string place;
  std::string what;  // in words, for the list: "Warm Pad", "bank file x.K1"
  std::vector<uint8_t> written;
  std::optional<std::vector<uint8_t>> was;  // nothing: the file did not exist
  journal_state state = journal_state::pending;
  std::optional<journal_id> undoes;
  // The first entry of the change this one is part of; nothing for the
  // first, and for an entry alone.
  std::optional<journal_id> change_of;

  bool operator==(const journal_entry&) const = default;
};

// Every operation works in the caller's transaction where it writes.
// A row that is not one this program writes is refused with a
// library_error naming the catalogue, never handed on.
class journal {
 public:
  explicit journal(sqlite_database& db) : db_(db) {}

  // Records `entry` as pending and returns its id; the oldest entries
  // beyond the capacity go.
  journal_id record_pending(const journal_entry& entry);
  void keep(journal_id id);
  // The write did not happen (the K1 refused it): nothing to undo.
  void drop(journal_id id);
  void mark_undone(journal_id id);

  std::optional<journal_entry> entry(journal_id id);
  // The newest entry not yet undone (a pending one too: its write may
  // have happened before the program was stopped).
  std::optional<journal_entry> newest_to_undo();
  // Newest first.
  std::vector<journal_entry> entries();
  // Every entry of the change `e` is part of, oldest first: `e` alone for
  // a change of one.
  std::vector<journal_entry> entries_of_change(const journal_entry& e);

 private:
  sqlite_database& db_;
};

std::string journal_target_word(journal_target target);
std::string journal_state_word(journal_state state);

}  // namespace k1
