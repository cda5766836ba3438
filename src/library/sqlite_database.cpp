/*
 * Wraps one SQLite connection, running SQL on it and turning failed calls into sqlite_error. Locks
 * held by other connections are waited out in on_busy, which SQLite calls back with this object's
 * address. Its clock and sleep come from the stored busy_wait, so a caller can replace both.
 */
#include "library/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace k1 {
namespace {

// The waits between two tries while another connection holds the lock:
// short at first, so a brief hold costs little, then a steady pace.
constexpr std::array<double, 8> busy_steps = {0.001, 0.002, 0.005, 0.010, 0.020, 0.025, 0.050, 0.100};

// Without the create flag, opening a missing file fails instead of making an empty database.
int flags_for(open_mode mode) {
  switch (mode) {
    case open_mode::read_only: return SQLITE_OPEN_READONLY;
    case open_mode::read_write: return SQLITE_OPEN_READWRITE;
    case open_mode::read_write_create: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  return SQLITE_OPEN_READONLY;
}

}  // namespace

busy_wait busy_wait::system(double limit_seconds) {
  busy_wait w;
  w.limit_seconds = limit_seconds;
  // A steady clock, so setting the system time neither cuts a wait short nor stretches it.
  w.now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  w.sleep_for = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
  return w;
}

// Call it right after the failing call: the connection's message describes only its latest one.
void check_sqlite(sqlite3* db, int result, std::string_view doing) {
  if (result == SQLITE_OK) return;
  const char* why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
  const int code = db != nullptr ? sqlite3_extended_errcode(db) : result;
  throw sqlite_error(code, std::string(doing) + ": " + why);
}

sqlite_database::sqlite_database(const std::string& path, open_mode mode) : path_(path) {
  const int result = sqlite3_open_v2(path.c_str(), &db_, flags_for(mode) | SQLITE_OPEN_EXRESCODE, nullptr);
  if (result != SQLITE_OK) {
    // A handle comes back even on failure, holding the reason.
    const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    // The message belongs to the handle, so it is copied before the close.
    sqlite3_close(db_);
    db_ = nullptr;
    throw sqlite_error(result, "open: " + why);
  }
  set_busy_wait(busy_wait::system());
}

sqlite_database::~sqlite_database() {
  // Statements are owned by their objects, which end before the database.
  sqlite3_close(db_);
}

void sqlite_database::exec(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (result != SQLITE_OK) {
    const std::string why = error != nullptr ? error : sqlite3_errstr(result);
    sqlite3_free(error);
    throw sqlite_error(sqlite3_extended_errcode(db_), why);
  }
}

sqlite_statement sqlite_database::prepare(std::string_view sql) { return sqlite_statement(db_, sql); }

// Gives 0 for no row as well as for a stored 0.
long long sqlite_database::query_integer(std::string_view sql) {
  sqlite_statement s = prepare(sql);
  return s.step() ? s.column_integer(0) : 0;
}

std::string sqlite_database::query_text(std::string_view sql) {
  sqlite_statement s = prepare(sql);
  return s.step() ? s.column_text(0) : std::string();
}

long long sqlite_database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int sqlite_database::changes() const { return sqlite3_changes(db_); }

void sqlite_database::set_busy_wait(busy_wait wait) {
  wait_ = std::move(wait);
  sqlite3_busy_handler(db_, &sqlite_database::on_busy, this);
}

// Returning 0 gives up and the blocked call fails as busy; 1 makes SQLite try again.
int sqlite_database::on_busy(void* self, int attempts) {
  auto& db = *static_cast<sqlite_database*>(self);
  const busy_wait& w = db.wait_;
  if (!w.now || !w.sleep_for) return 0;
  const double now = w.now();
  // Attempt 0 starts a new wait, so each blocked call gets the full limit.
  if (attempts == 0) db.busy_since_ = now;
  const double left = db.busy_since_ + w.limit_seconds - now;
  if (left <= 0) return 0;
  const double step = busy_steps[std::min<size_t>(size_t(attempts), busy_steps.size() - 1)];
  // Attempt 0 sleeps 1 ms and attempts from 7 on 100 ms, but with 30 ms left only those 30.
  w.sleep_for(std::min(step, left));
  return 1;
}

}  // namespace k1
