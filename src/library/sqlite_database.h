#pragma once
// A connection to one SQLite database file, closed with the object.
#include <functional>
#include <string>
#include <string_view>

#include "library/sqlite_error.h"
#include "library/sqlite_statement.h"

struct sqlite3;

namespace k1 {

// How long a connection waits for another one that holds the lock, and on
// which clock: the system's by default, a virtual one in tests.
struct busy_wait {
  double limit_seconds = 5.0;
  std::function<double()> now;            // seconds on any steady scale
  std::function<void(double)> sleep_for;  // seconds
  static busy_wait system(double limit_seconds = 5.0);
};

enum class open_mode { read_only, read_write, read_write_create };

// The name SQLite reads as the file `path` and nothing else: never a URI,
// never ":memory:", never a temporary database (a relative name that SQLite
// would read otherwise gets "./" before it).
std::string plain_file_name(const std::string& path);
// "file:PATH?QUERY" with PATH percent-escaped.
std::string file_uri(const std::string& path, std::string_view query);

class sqlite_database {
 public:
  // ":memory:" opens a private database that lives as long as the object.
  // With a `uri_query` ("mode=ro", "immutable=1") the file `path` is opened
  // through a URI this program writes, whatever the path holds.
  sqlite_database(const std::string& path, open_mode mode, std::string_view uri_query = {});
  ~sqlite_database();
  sqlite_database(const sqlite_database&) = delete;
  sqlite_database& operator=(const sqlite_database&) = delete;

  const std::string& path() const { return path_; }
  // The database file's absolute name as SQLite has it; empty for one in memory.
  std::string file_name() const;
  // Opened read-only, or could not be opened for writing.
  bool read_only() const;

  // A file from outside is only data: no trigger or view it holds ever
  // runs, no function its schema names is trusted, and SQL cannot write
  // to the schema or the pages directly. Call before the first statement.
  void treat_as_data_only();
  // Closing leaves the file as it was found: what a -wal holds stays there
  // and is not copied into the file, as it would be on a last close.
  void leave_as_found();

  // Runs statements that return no rows.
  void exec(std::string_view sql);
  sqlite_statement prepare(std::string_view sql);
  // The one integer a query such as "PRAGMA user_version" returns.
  long long query_integer(std::string_view sql);
  std::string query_text(std::string_view sql);

  long long last_insert_rowid() const;
  int changes() const;

  void set_busy_wait(busy_wait wait);

  sqlite3* handle() { return db_; }

 private:
  static int on_busy(void* self, int attempts);
  sqlite3* db_ = nullptr;
  std::string path_;
  busy_wait wait_;
  double busy_since_ = 0;
};

// Throws sqlite_error for a result code other than SQLITE_OK, naming
// what was being done.
void check_sqlite(sqlite3* db, int result, std::string_view doing);

}  // namespace k1
