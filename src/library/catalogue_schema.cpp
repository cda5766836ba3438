#include "library/catalogue_schema.h"

#include <array>
#include <string>

#include "library/catalogue_upgrade.h"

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

// The record is stored once: its name, kind and a 32-bit hash of it are
// the index that finds it (two records alike in all three are told apart
// byte for byte), and the name is read from the record, not kept beside
// it. `folded` is the name in lower case without its padding; `kind` is 0
// for a Single, 1 for a Multi. The index holds the marks too, so that a
// list reads it alone. A place names the K1's bank as the
// K1 does (MI and ME for the Multi banks; M where an older catalogue did
// not know the memory); when a file was added is the file's. Tags are
// lower case, each patch's marked when the name gave it; a group is an
// ordered list of patches, one may appear in it more than once.
constexpr const char* version_3 = R"sql(
CREATE TABLE patch_v3 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind INTEGER NOT NULL CHECK (kind IN (0, 1)),
  folded TEXT NOT NULL,
  hash INTEGER NOT NULL,
  favourite INTEGER NOT NULL DEFAULT 0 CHECK (favourite IN (0, 1)),
  hidden INTEGER NOT NULL DEFAULT 0 CHECK (hidden IN (0, 1)),
  record BLOB NOT NULL
);
INSERT INTO patch_v3 (id, kind, folded, hash, record)
  SELECT id, CASE kind WHEN 'single' THEN 0 WHEN 'multi' THEN 1 END, rtrim(folded, ' '), 0, record FROM patch;
DELETE FROM sqlite_sequence WHERE name = 'patch_v3';
UPDATE sqlite_sequence SET name = 'patch_v3' WHERE name = 'patch';
ALTER TABLE bank_file ADD COLUMN added TEXT NOT NULL DEFAULT '';
UPDATE bank_file SET added = coalesce((SELECT max(added) FROM place WHERE file_id = bank_file.id), '');
CREATE TABLE place_v3 (
  file_id INTEGER NOT NULL REFERENCES bank_file (id) ON DELETE CASCADE,
  bank TEXT NOT NULL CHECK (bank IN ('I', 'i', 'E', 'e', 'MI', 'ME', 'M')),
  slot TEXT NOT NULL,
  patch_id INTEGER NOT NULL REFERENCES patch (id) ON DELETE CASCADE,
  PRIMARY KEY (file_id, bank, slot)
) WITHOUT ROWID;
INSERT INTO place_v3 SELECT file_id, bank, slot, patch_id FROM place;
DROP TABLE place;
DROP TABLE patch;
ALTER TABLE patch_v3 RENAME TO patch;
ALTER TABLE place_v3 RENAME TO place;
CREATE INDEX patch_by_name ON patch (folded, kind, hash, hidden, favourite);
CREATE INDEX place_by_patch ON place (patch_id);
CREATE TABLE tag (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE patch_tag (
  tag_id INTEGER NOT NULL REFERENCES tag (id) ON DELETE CASCADE,
  patch_id INTEGER NOT NULL REFERENCES patch (id) ON DELETE CASCADE,
  automatic INTEGER NOT NULL CHECK (automatic IN (0, 1)),
  PRIMARY KEY (patch_id, tag_id)
) WITHOUT ROWID;
CREATE TABLE patch_group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE group_entry (
  group_id INTEGER NOT NULL REFERENCES patch_group (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  patch_id INTEGER NOT NULL REFERENCES patch (id) ON DELETE CASCADE,
  PRIMARY KEY (group_id, position)
) WITHOUT ROWID;
CREATE INDEX group_entry_by_patch ON group_entry (patch_id);
)sql";

// One change may write several files (a swap writes two): each of its
// entries after the first names the first, so that undo puts the change
// back whole. NULL for an entry alone, and for every older entry.
constexpr const char* version_4 = R"sql(
ALTER TABLE journal ADD COLUMN change_of INTEGER;
)sql";

constexpr std::array<migration_step, 4> steps = {{
    {1, version_1},
    {2, version_2},
    {3, version_3, complete_version_3},
    {4, version_4},
}};

}  // namespace

std::span<const migration_step> migration_steps() { return steps; }

int current_schema_version() { return steps.back().version; }

void migrate(sqlite_database& db, int from_version, std::span<const migration_step> all) {
  for (const migration_step& step : all) {
    if (step.version <= from_version) continue;
    db.exec(step.sql);
    if (step.after) step.after(db);
    db.exec("PRAGMA user_version = " + std::to_string(step.version));
  }
}

}  // namespace k1
