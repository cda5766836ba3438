/*
 * Sorts SQLite result codes into lock conflicts and damaged files.
 */
#include "library/sqlite_error.h"

#include <sqlite3.h>

namespace k1 {

bool sqlite_error::busy() const {
  // The low byte is the primary code: 261 & 0xFF is 5, SQLITE_BUSY.
  const int primary = code_ & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool sqlite_error::damaged() const {
  const int primary = code_ & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace k1
