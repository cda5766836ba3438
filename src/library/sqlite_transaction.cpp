#include "library/sqlite_transaction.h"

namespace k1 {

sqlite_transaction::sqlite_transaction(sqlite_database& db, transaction_kind kind) : db_(db) {
  db_.exec(kind == transaction_kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

sqlite_transaction::~sqlite_transaction() {
  if (!open_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (...) {
    // SQLite may have rolled back already (a full disk, an interrupt); the
    // database is as it was either way.
  }
}

void sqlite_transaction::commit() {
  db_.exec("COMMIT");
  open_ = false;
}

}  // namespace k1
