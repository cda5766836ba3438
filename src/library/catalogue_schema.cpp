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

constexpr std::array<migration_step, 1> steps = {{
    {1, version_1},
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
