/*
 * Wraps one compiled SQL statement, which the object owns and finalizes. Values are bound first,
 * step then moves row by row, and the column readers copy from the current row before the next
 * step or reset. Failures in preparing, binding and stepping come out as sqlite_error.
 */
#include "library/sqlite_statement.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

#include "library/sqlite_database.h"

namespace k1 {

sqlite_statement::sqlite_statement(sqlite3* db, std::string_view sql) : db_(db) {
  // SQLite takes an int length and reads a negative one as NUL-terminated text, so an oversized
  // view must not reach the cast.
  if (sql.size() > size_t(INT_MAX)) throw sqlite_error(SQLITE_TOOBIG, "prepare: statement too long");
  check_sqlite(db_, sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &stmt_, nullptr), "prepare");
}

sqlite_statement::~sqlite_statement() { sqlite3_finalize(stmt_); }

// The source is left with a null handle, which sqlite3_finalize ignores.
sqlite_statement::sqlite_statement(sqlite_statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

sqlite_statement& sqlite_statement::operator=(sqlite_statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

sqlite_statement& sqlite_statement::bind(int index, long long value) {
  check_sqlite(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}

sqlite_statement& sqlite_statement::bind(int index, std::string_view text) {
  if (text.size() > size_t(INT_MAX)) throw sqlite_error(SQLITE_TOOBIG, "bind: text too long");
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view may die before step.
  check_sqlite(db_, sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT), "bind");
  return *this;
}

sqlite_statement& sqlite_statement::bind_blob(int index, std::span<const uint8_t> bytes) {
  if (bytes.size() > size_t(INT_MAX)) throw sqlite_error(SQLITE_TOOBIG, "bind: blob too long");
  // An empty span still binds an empty blob, never NULL.
  static const uint8_t nothing = 0;
  // SQLite binds NULL for a null pointer, which an empty span may carry.
  const void* data = bytes.empty() ? &nothing : bytes.data();
  check_sqlite(db_, sqlite3_bind_blob(stmt_, index, data, int(bytes.size()), SQLITE_TRANSIENT), "bind");
  return *this;
}

sqlite_statement& sqlite_statement::bind_null(int index) {
  check_sqlite(db_, sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

bool sqlite_statement::step() {
  const int result = sqlite3_step(stmt_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  check_sqlite(db_, result, "step");
  return false;
}

void sqlite_statement::run() {
  while (step()) {
  }
}

void sqlite_statement::reset() {
  sqlite3_reset(stmt_);
  // Resetting alone keeps the old values; once cleared, a parameter not bound again reads as NULL.
  sqlite3_clear_bindings(stmt_);
}

long long sqlite_statement::column_integer(int index) const { return sqlite3_column_int64(stmt_, index); }

std::string sqlite_statement::column_text(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // Asked for after the text, since fetching that may convert the value and change its byte count.
  const int length = sqlite3_column_bytes(stmt_, index);
  return text != nullptr ? std::string(text, size_t(length)) : std::string();
}

std::vector<uint8_t> sqlite_statement::column_blob(int index) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int length = sqlite3_column_bytes(stmt_, index);
  return data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>();
}

// Ask before column_text or column_blob: the type is undefined after a conversion.
bool sqlite_statement::column_is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

}  // namespace k1
