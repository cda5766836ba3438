#pragma once
// The one exception the SQLite wrapper throws: what was being done, and
// SQLite's own words for why it failed.
#include <stdexcept>
#include <string>

namespace k1 {

class sqlite_error : public std::runtime_error {
 public:
  sqlite_error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  // SQLite's extended result code.
  int code() const { return code_; }
  // Another connection held the lock longer than the wait allowed.
  bool busy() const;
  // The file is not a database, or its pages do not hold together.
  bool damaged() const;

 private:
  int code_;
};

}  // namespace k1
