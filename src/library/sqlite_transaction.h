#pragma once
// A transaction that rolls back unless it is committed: an exception or a
// return on the way leaves the database as it was.
#include "library/sqlite_database.h"

namespace k1 {

enum class transaction_kind {
  // Takes the write lock at once (BEGIN IMMEDIATE): a writer waits for
  // other writers at its start and never fails half-way for a lock.
  write,
  // One consistent view for several reads while writers go on.
  read,
};

class sqlite_transaction {
 public:
  explicit sqlite_transaction(sqlite_database& db, transaction_kind kind = transaction_kind::write);
  ~sqlite_transaction();
  sqlite_transaction(const sqlite_transaction&) = delete;
  sqlite_transaction& operator=(const sqlite_transaction&) = delete;

  void commit();

 private:
  sqlite_database& db_;
  bool open_ = true;
};

}  // namespace k1
