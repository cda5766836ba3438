#pragma once
// Whether a catalogue file holds exactly the schema this program makes for
// the file's version: every row of its sqlite_schema (tables, indexes,
// the automatic ones and sqlite_sequence included) and nothing more. A
// trigger, a view, an index or a table more, fewer or altered makes the
// file no catalogue of ours, whatever its marks say: SQL stored in a file
// from outside is never run.
#include <string>

#include "library/sqlite_database.h"

namespace k1 {

// Empty when the schema is the one of `version`; else what differs, as
// the rest of a line after the file's name.
std::string schema_difference(sqlite_database& db, int version);

}  // namespace k1
