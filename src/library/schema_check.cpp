#include "library/schema_check.h"

#include <map>
#include <utility>

#include "library/catalogue_schema.h"

namespace k1 {
namespace {

// A schema row by what it is and its name; what it says besides.
using schema_key = std::pair<std::string, std::string>;  // type, name
struct schema_row {
  std::string table;
  std::string sql;  // empty for an automatic index
  bool operator==(const schema_row&) const = default;
};
using schema_rows = std::map<schema_key, schema_row>;

schema_rows rows_of(sqlite_database& db) {
  schema_rows rows;
  sqlite_statement q = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema");
  while (q.step()) rows[{q.column_text(0), q.column_text(1)}] = {q.column_text(2), q.column_text(3)};
  return rows;
}

// The schema as this program makes a file of `version`, in memory: the
// steps up to it, none after.
schema_rows made_rows(int version) {
  sqlite_database db(":memory:", open_mode::read_write_create);
  std::span<const migration_step> steps = migration_steps();
  size_t count = 0;
  while (count < steps.size() && steps[count].version <= version) ++count;
  migrate(db, 0, steps.first(count));
  return rows_of(db);
}

// A name from the file as a line may show it: printable ASCII, cut short.
std::string shown(const std::string& name) {
  constexpr size_t most = 40;
  std::string out;
  for (const char ch : name) {
    if (out.size() == most) return "\"" + out + "...\"";
    out += ch >= ' ' && ch <= '~' ? ch : '?';
  }
  return "\"" + out + "\"";
}

// The type of a row as a line names it; a type SQLite does not make is
// named by none of its words.
std::string type_word(const std::string& type) {
  for (const char* known : {"table", "index", "view", "trigger"})
    if (type == known) return type;
  return "schema row of type " + shown(type);
}

constexpr const char* not_ours = "is not a patch library as this program makes it: ";

// The counters of AUTOINCREMENT: one per table that has one, a count.
std::string sequence_difference(sqlite_database& db, const schema_rows& made) {
  if (made.count({"table", "sqlite_sequence"}) == 0) return {};
  sqlite_statement q = db.prepare("SELECT name, typeof(seq), seq FROM sqlite_sequence");
  while (q.step()) {
    const std::string table = q.column_text(0);
    if (made.count({"table", table}) == 0 || q.column_text(1) != "integer" || q.column_integer(2) < 0) {
      return std::string(not_ours) + "its sequence row for " + shown(table) + " is no count of a table of ours";
    }
  }
  return {};
}

}  // namespace

std::string schema_difference(sqlite_database& db, int version) {
  const schema_rows found = rows_of(db);
  const schema_rows made = made_rows(version);
  for (const char* table : {"patch", "bank_file", "place"}) {
    if (found.count({"table", table}) == 0) return "is damaged: its tables are missing";
  }
  for (const auto& [key, row] : found) {
    const auto it = made.find(key);
    if (it == made.end()) {
      return std::string(not_ours) + "it holds " + (key.first == "index" ? "an " : "a ") + type_word(key.first) + " " +
             shown(key.second);
    }
    if (it->second != row) {
      return std::string(not_ours) + "its " + type_word(key.first) + " " + shown(key.second) + " is altered";
    }
  }
  for (const auto& [key, row] : made) {
    if (found.count(key) == 0)
      return std::string(not_ours) + "its " + type_word(key.first) + " " + shown(key.second) + " is missing";
  }
  return sequence_difference(db, made);
}

}  // namespace k1
