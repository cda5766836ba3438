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
  std::function<double()> now;             // seconds on any steady scale
  std::function<void(double)> sleep_for;   // seconds
  static busy_wait system(double limit_seconds = 5.0);
};

enum class open_mode { read_only, read_write, read_write_create };

class sqlite_database {
 public:
  // ":memory:" opens a private database that lives as long as the object.
  sqlite_database(const std::string& path, open_mode mode);
  ~sqlite_database();
  sqlite_database(const sqlite_database&) = delete;
  sqlite_database& operator=(const sqlite_database&) = delete;

  const std::string& path() const { return path_; }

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
