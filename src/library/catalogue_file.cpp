#include "library/catalogue_file.h"

#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "library/catalogue_schema.h"
#include "library/library_error.h"
#include "library/sqlite_transaction.h"
#include "platform/files/staged_new_file.h"

namespace k1 {
namespace {

namespace fs = std::filesystem;

// The first 100 bytes of an SQLite file and where its fields are in them.
constexpr size_t header_length = 100;
constexpr std::string_view sqlite_magic{"SQLite format 3\0", 16};
constexpr size_t user_version_offset = 60;
constexpr size_t application_id_offset = 68;

uint32_t big_endian_at(const std::array<char, header_length>& h, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | uint8_t(h[offset + i]);
  return value;
}

std::string newer_version_text(long long version) {
  return "is a patch library of a newer version (" + std::to_string(version) +
         "); this program reads up to version " + std::to_string(current_schema_version());
}

// Looks at the file as bytes, before SQLite has it: SQLite would take an
// empty file for a new database and write its own header into it.
void refuse_unless_ours(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec) throw library_error(path.string(), "cannot be read: " + ec.message());
  if (fs::is_directory(st)) throw library_error(path.string(), "is a directory, not a patch library");
  if (!fs::is_regular_file(st)) throw library_error(path.string(), "is not a regular file");
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) throw library_error(path.string(), "cannot be read: " + ec.message());
  if (size == 0) throw library_error(path.string(), "is an empty file, not a patch library");

  std::array<char, header_length> header{};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw library_error(path.string(), "cannot be read");
  in.read(header.data(), header.size());
  if (size_t(in.gcount()) < header.size() || std::string_view(header.data(), sqlite_magic.size()) != sqlite_magic) {
    throw library_error(path.string(), "is not a patch library (not an SQLite database)");
  }
  if (big_endian_at(header, application_id_offset) != uint32_t(library_application_id)) {
    throw library_error(path.string(), "is not a patch library (an SQLite database of another program)");
  }
  const uint32_t version = big_endian_at(header, user_version_offset);
  if (version > uint32_t(current_schema_version())) throw library_error(path.string(), newer_version_text(version));
  if (version == 0) throw library_error(path.string(), "is damaged: it carries no schema version");
}

// What SQLite says of the file, checked again through SQLite: in WAL mode
// the newest header may not be in the main file yet.
void check_marks(sqlite_database& db, const std::string& path) {
  if (db.query_integer("PRAGMA application_id") != library_application_id) {
    throw library_error(path, "is not a patch library (an SQLite database of another program)");
  }
  const long long version = db.query_integer("PRAGMA user_version");
  if (version > current_schema_version()) throw library_error(path, newer_version_text(version));
}

void check_tables(sqlite_database& db, const std::string& path) {
  const long long tables = db.query_integer(
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('patch', 'bank_file', 'place')");
  if (tables != 3) throw library_error(path, "is damaged: its tables are missing");
}

void bring_up_to_date(sqlite_database& db) {
  if (db.query_integer("PRAGMA user_version") >= current_schema_version()) return;
  sqlite_transaction t(db);
  // Another program may have migrated it while this one waited for the lock.
  migrate(db, int(db.query_integer("PRAGMA user_version")));
  t.commit();
}

std::unique_ptr<sqlite_database> open_for(const std::string& path, catalogue_use use) {
  try {
    return std::make_unique<sqlite_database>(path, open_mode::read_write);
  } catch (const sqlite_error&) {
    // A catalogue the user may only read still serves a list.
    if (use == catalogue_use::write) throw;
    return std::make_unique<sqlite_database>(path, open_mode::read_only);
  }
}

std::unique_ptr<sqlite_database> open_existing(const std::string& path, catalogue_use use, const busy_wait& wait) {
  refuse_unless_ours(path);
  try {
    std::unique_ptr<sqlite_database> db = open_for(path, use);
    db->set_busy_wait(wait);
    check_marks(*db, path);
    bring_up_to_date(*db);
    check_tables(*db, path);
    db->exec("PRAGMA foreign_keys = ON");
    return db;
  } catch (const sqlite_error& e) {
    throw library_error(path, catalogue_failure_text(e));
  }
}

void set_up_schema(sqlite_database& db) {
  sqlite_transaction t(db);
  db.exec("PRAGMA application_id = " + std::to_string(library_application_id));
  migrate(db, 0);
  t.commit();
  db.exec("PRAGMA foreign_keys = ON");
}

// Makes the missing directories, private to the user as data directories are.
void make_directories(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  make_directories(dir.parent_path());
  if (fs::create_directory(dir, ec)) {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  } else if (ec) {
    throw library_error(dir.string(), "cannot be made: " + ec.message());
  }
}

// Builds the new catalogue whole under a temporary name and links it into
// place, so another program starting at the same moment sees either no
// file or a complete one, never a file still empty. When that other
// program wins, its file is the one used. The stage and SQLite's files
// beside it go whatever happens, a signal included.
void create_catalogue(const fs::path& target) {
  make_directories(target.parent_path());
  static constexpr std::array<std::string_view, 3> sqlite_companions = {"-wal", "-shm", "-journal"};
  std::optional<staged_new_file> stage;
  try {
    stage.emplace(target, sqlite_companions);
  } catch (const std::system_error& e) {
    throw library_error(target.string(), "cannot be made: " + e.code().message());
  }
  const fs::path& temp = stage->path();
  std::error_code ec;
  try {
    {
      sqlite_database db(temp.string(), open_mode::read_write_create);
      // WAL where the file system has what it needs; otherwise SQLite
      // stays with its rollback journal, which serves as well, slower.
      db.query_text("PRAGMA journal_mode = WAL");
      set_up_schema(db);
    }
    fs::create_hard_link(temp, target, ec);
    if (ec && ec != std::errc::file_exists && !fs::exists(target)) {
      // A file system without hard links.
      ec.clear();
      fs::rename(temp, target, ec);
    }
  } catch (const sqlite_error& e) {
    throw library_error(target.string(), "cannot be made: " + std::string(e.what()));
  }
  if (ec && ec != std::errc::file_exists) throw library_error(target.string(), "cannot be made: " + ec.message());
}

}  // namespace

std::optional<std::string> default_library_path(const environment_lookup& env) {
  const std::optional<std::string> data_home = env("XDG_DATA_HOME");
  if (data_home && !data_home->empty() && data_home->front() == '/') {
    return (fs::path(*data_home) / "k1tonquill" / "library.sqlite").string();
  }
  const std::optional<std::string> home = env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return (fs::path(*home) / ".local" / "share" / "k1tonquill" / "library.sqlite").string();
}

std::optional<std::string> default_library_path() {
  return default_library_path([](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

std::unique_ptr<sqlite_database> open_catalogue_file(const std::string& path, catalogue_use use,
                                                     const busy_wait& wait) {
  std::error_code ec;
  const bool missing = fs::symlink_status(path, ec).type() == fs::file_type::not_found;
  if (missing && use == catalogue_use::read) {
    auto db = std::make_unique<sqlite_database>(":memory:", open_mode::read_write_create);
    set_up_schema(*db);
    return db;
  }
  if (missing) create_catalogue(path);
  return open_existing(path, use, wait);
}

std::string catalogue_failure_text(const sqlite_error& e) {
  if (e.busy()) return "is busy: another program has held it for 5 seconds";
  if (e.damaged()) return "is damaged: " + std::string(e.what());
  if ((e.code() & 0xFF) == SQLITE_READONLY) return "cannot be written: " + std::string(e.what());
  if ((e.code() & 0xFF) == SQLITE_FULL) return "cannot be written: the disk is full";
  return e.what();
}

}  // namespace k1
