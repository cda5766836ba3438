#pragma once
// The catalogue's tables, the mark that tells its files from any other
// SQLite file, and the steps that bring a file of any earlier version up
// to the one this program writes.
#include <cstdint>
#include <span>

#include "library/sqlite_database.h"

namespace k1 {

// Stored in the file's header ("K1TQ"): a file without it is not ours.
constexpr int32_t library_application_id = 0x4B315451;

// One step from version - 1 to `version`, run inside the caller's
// transaction: its SQL, then what SQL cannot do (reading a bank file).
struct migration_step {
  int version;
  const char* sql;
  void (*after)(sqlite_database& db) = nullptr;
};

// Every step from an empty file on, in order; the last one's version is
// the version this program writes.
std::span<const migration_step> migration_steps();
int current_schema_version();

// Runs the steps above `from_version` in order and records each in the
// file's user_version. The caller holds a write transaction.
void migrate(sqlite_database& db, int from_version, std::span<const migration_step> steps = migration_steps());

}  // namespace k1
