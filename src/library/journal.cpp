#include "library/journal.h"

#include <array>
#include <string_view>
#include <utility>

#include "library/library_error.h"
#include "library/sqlite_statement.h"

namespace k1 {
namespace {

constexpr std::array<std::string_view, 3> target_words = {"slot", "bank", "file"};
constexpr std::array<std::string_view, 3> state_words = {"pending", "kept", "undone"};
// Nothing the program journals is larger: a .syx file is the largest file
// a command writes.
constexpr size_t longest_journaled_bytes = size_t(16) << 20;
constexpr size_t longest_place = 4096;

constexpr std::string_view columns = "id, made, target, place, what, written, was, state, undoes, change_of";

template <typename Enum, size_t N>
Enum enum_of(const std::array<std::string_view, N>& words, const std::string& word, sqlite_database& db) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) return Enum(i);
  }
  throw library_error(db.path(), "a journal entry this program does not write");
}

journal_entry entry_of(const sqlite_statement& row, sqlite_database& db) {
  journal_entry e;
  e.id = row.column_integer(0);
  e.made = row.column_text(1);
  e.target = enum_of<journal_target>(target_words, row.column_text(2), db);
  e.place = row.column_text(3);
  e.what = row.column_text(4);
  e.written = row.column_blob(5);
  if (!row.column_is_null(6)) e.was = row.column_blob(6);
  e.state = enum_of<journal_state>(state_words, row.column_text(7), db);
  if (!row.column_is_null(8)) e.undoes = row.column_integer(8);
  if (!row.column_is_null(9)) e.change_of = row.column_integer(9);
  const bool too_big = e.written.size() > longest_journaled_bytes ||
                       (e.was && e.was->size() > longest_journaled_bytes) || e.place.size() > longest_place ||
                       e.place.empty();
  if (too_big) throw library_error(db.path(), "a journal entry this program does not write");
  return e;
}

std::vector<journal_entry> entries_of(sqlite_statement& query, sqlite_database& db) {
  std::vector<journal_entry> out;
  while (query.step()) out.push_back(entry_of(query, db));
  return out;
}

void set_state(sqlite_database& db, journal_id id, journal_state state) {
  db.prepare("UPDATE journal SET state = ?1 WHERE id = ?2").bind(1, state_words[size_t(state)]).bind(2, id).run();
}

}  // namespace

std::string journal_target_word(journal_target target) { return std::string(target_words[size_t(target)]); }
std::string journal_state_word(journal_state state) { return std::string(state_words[size_t(state)]); }

journal_id journal::record_pending(const journal_entry& e) {
  sqlite_statement insert = db_.prepare(
      "INSERT INTO journal (made, target, place, what, written, was, state, undoes, change_of) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7, ?8)");
  insert.bind(1, e.made).bind(2, target_words[size_t(e.target)]).bind(3, e.place).bind(4, e.what);
  insert.bind_blob(5, e.written);
  if (e.was) {
    insert.bind_blob(6, *e.was);
  } else {
    insert.bind_null(6);
  }
  for (const auto& [index, id] : {std::pair{7, e.undoes}, std::pair{8, e.change_of}}) {
    if (id) {
      insert.bind(index, *id);
    } else {
      insert.bind_null(index);
    }
  }
  insert.run();
  const journal_id id = db_.last_insert_rowid();
  db_.prepare("DELETE FROM journal WHERE id <= ?1").bind(1, id - journal_id(journal_capacity)).run();
  return id;
}

void journal::keep(journal_id id) { set_state(db_, id, journal_state::kept); }

void journal::drop(journal_id id) { db_.prepare("DELETE FROM journal WHERE id = ?1").bind(1, id).run(); }

void journal::mark_undone(journal_id id) { set_state(db_, id, journal_state::undone); }

std::optional<journal_entry> journal::entry(journal_id id) {
  sqlite_statement query = db_.prepare("SELECT " + std::string(columns) + " FROM journal WHERE id = ?1");
  query.bind(1, id);
  std::vector<journal_entry> found = entries_of(query, db_);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<journal_entry> journal::newest_to_undo() {
  sqlite_statement query =
      db_.prepare("SELECT " + std::string(columns) + " FROM journal WHERE state != 'undone' ORDER BY id DESC LIMIT 1");
  std::vector<journal_entry> found = entries_of(query, db_);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<journal_entry> journal::entries_of_change(const journal_entry& e) {
  sqlite_statement query =
      db_.prepare("SELECT " + std::string(columns) + " FROM journal WHERE id = ?1 OR change_of = ?1 ORDER BY id");
  query.bind(1, e.change_of.value_or(e.id));
  return entries_of(query, db_);
}

std::vector<journal_entry> journal::entries() {
  sqlite_statement query = db_.prepare("SELECT " + std::string(columns) + " FROM journal ORDER BY id DESC");
  return entries_of(query, db_);
}

}  // namespace k1
