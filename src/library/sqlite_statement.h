#pragma once
// A prepared statement: bind, step through the rows, read the columns.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace k1 {

class sqlite_statement {
 public:
  sqlite_statement(sqlite3* db, std::string_view sql);
  ~sqlite_statement();
  sqlite_statement(sqlite_statement&& other) noexcept;
  sqlite_statement& operator=(sqlite_statement&& other) noexcept;
  sqlite_statement(const sqlite_statement&) = delete;
  sqlite_statement& operator=(const sqlite_statement&) = delete;

  // Parameters count from 1. Each returns the statement for chaining.
  sqlite_statement& bind(int index, long long value);
  sqlite_statement& bind(int index, std::string_view text);
  sqlite_statement& bind_blob(int index, std::span<const uint8_t> bytes);
  sqlite_statement& bind_null(int index);

  // True while a row is there to read; false once the statement is done.
  bool step();
  // Runs a statement that returns no rows to its end.
  void run();
  // Ready for new bindings and another run.
  void reset();

  // Columns count from 0.
  long long column_integer(int index) const;
  std::string column_text(int index) const;
  std::vector<uint8_t> column_blob(int index) const;
  bool column_is_null(int index) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace k1
