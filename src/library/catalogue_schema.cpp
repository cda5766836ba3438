#include "library/catalogue_schema.h"

#include <array>
#include <string>

namespace k1 {
namespace {

// A patch is stored once for its record bytes, which hold its name: the
// same sound under two names is two patches. `folded` is the name in
// lower case as the search compares it; the index on it serves both the
// search and the order of every list, so neither reads the records.
// A place is where a patch was seen: a bank file, a bank and a slot in
// it, and when it was added. IDs are never reused (AUTOINCREMENT).
constexpr const char* version_1 = R"sql(
CREATE TABLE patch (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('single', 'multi')),
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  record BLOB NOT NULL UNIQUE
);
CREATE INDEX patch_by_name ON patch (folded, kind);
CREATE TABLE bank_file (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  path TEXT NOT NULL UNIQUE
);
CREATE TABLE place (
  file_id INTEGER NOT NULL REFERENCES bank_file (id) ON DELETE CASCADE,
  bank TEXT NOT NULL CHECK (bank IN ('I', 'i', 'E', 'e', 'M')),
  slot TEXT NOT NULL,
  patch_id INTEGER NOT NULL REFERENCES patch (id) ON DELETE CASCADE,
  added TEXT NOT NULL,
  PRIMARY KEY (file_id, bank, slot)
) WITHOUT ROWID;
CREATE INDEX place_by_patch ON place (patch_id);
)sql";

// Every write a command makes to the K1 or to a bank file, with what it
// overwrote, so that it can be put back. `place` is a K1 slot (I:A-1), a
// K1 bank by its command-line name (single-I, all) or a file's absolute
// path; `was` is NULL where a file did not exist. An entry is pending
// from before its write until the outcome is known.
constexpr const char* version_2 = R"sql(
CREATE TABLE journal (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  made TEXT NOT NULL,
  target TEXT NOT NULL CHECK (target IN ('slot', 'bank', 'file')),
  place TEXT NOT NULL,
  what TEXT NOT NULL,
  written BLOB NOT NULL,
  was BLOB,
  state TEXT NOT NULL CHECK (state IN ('pending', 'kept', 'undone')),
  undoes INTEGER
);
)sql";

constexpr std::array<migration_step, 2> steps = {{
    {1, version_1},
    {2, version_2},
}};

}  // namespace

std::span<const migration_step> migration_steps() { return steps; }

int current_schema_version() { return steps.back().version; }

void migrate(sqlite_database& db, int from_version, std::span<const migration_step> all) {
  for (const migration_step& step : all) {
    if (step.version <= from_version) continue;
    db.exec(step.sql);
    db.exec("PRAGMA user_version = " + std::to_string(step.version));
  }
}

}  // namespace k1
