#include "library/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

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
  w.now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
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

std::string plain_file_name(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

std::string file_uri(const std::string& path, std::string_view query) {
  static const char digits[] = "0123456789ABCDEF";
  // An absolute name gets the empty authority, so "//x" stays a path.
  std::string uri = !path.empty() && path.front() == '/' ? "file://" : "file:";
  for (const char ch : path) {
    const auto byte = uint8_t(ch);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '/' || byte == '.' || byte == '-' || byte == '_' || byte == '~';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += digits[byte >> 4];
      uri += digits[byte & 15];
    }
  }
  uri += '?';
  uri += query;
  return uri;
}

sqlite_database::sqlite_database(const std::string& path, open_mode mode, std::string_view uri_query) : path_(path) {
  const bool uri = !uri_query.empty();
  const std::string name = uri ? file_uri(path, uri_query) : path;
  const int flags = flags_for(mode) | (uri ? SQLITE_OPEN_URI : 0) | SQLITE_OPEN_EXRESCODE;
  const int result = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (result != SQLITE_OK) {
    // A handle comes back even on failure, holding the reason.
    const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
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

std::string sqlite_database::file_name() const {
  const char* name = sqlite3_db_filename(db_, "main");
  return name != nullptr ? name : "";
}

bool sqlite_database::read_only() const { return sqlite3_db_readonly(db_, "main") == 1; }

void sqlite_database::treat_as_data_only() {
  const std::array<std::pair<int, int>, 4> settings = {{
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
      {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
  }};
  for (const auto& [option, value] : settings) {
    int now = -1;
    check_sqlite(db_, sqlite3_db_config(db_, option, value, &now), "configure");
    if (now != value) throw sqlite_error(SQLITE_MISUSE, "configure: this SQLite cannot keep a file to data only");
  }
}

void sqlite_database::leave_as_found() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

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
