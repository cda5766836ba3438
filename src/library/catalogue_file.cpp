#include "library/catalogue_file.h"

#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "library/catalogue.h"
#include "library/catalogue_schema.h"
#include "library/library_error.h"
#include "library/schema_check.h"
#include "library/sqlite_transaction.h"
#include "platform/environment/environment_variables.h"
#include "platform/files/staged_new_file.h"
#include "platform/files/unfinished_saves.h"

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
  return "is a patch library of a newer version (" + std::to_string(version) + "); this program reads up to version " +
         std::to_string(current_schema_version());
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

// Before anything else is read or written: the schema as this program
// makes it for the file's version, and nothing more.
void check_schema(sqlite_database& db, const std::string& path) {
  const std::string difference = schema_difference(db, int(db.query_integer("PRAGMA user_version")));
  if (!difference.empty()) throw library_error(path, difference);
}

// `path` names the file in the line when a row of it cannot be brought up
// (one no add could write: a kind or a bank the program never wrote).
void bring_up_to_date(sqlite_database& db, const std::string& path) {
  if (db.query_integer("PRAGMA user_version") >= current_schema_version()) return;
  sqlite_transaction t(db);
  // Another program may have migrated it while this one waited for the lock.
  try {
    migrate(db, int(db.query_integer("PRAGMA user_version")));
  } catch (const sqlite_error& e) {
    if ((e.code() & 0xFF) != SQLITE_CONSTRAINT) throw;
    throw library_error(path, "is damaged: a row cannot be brought up to version " +
                                  std::to_string(current_schema_version()) + " (" + e.what() + ")");
  }
  t.commit();
}

// The older file `db` has open, copied whole into memory and brought up
// to date there.
std::unique_ptr<sqlite_database> brought_up_copy(sqlite_database& db, const std::string& path) {
  auto copy = std::make_unique<sqlite_database>(":memory:", open_mode::read_write_create);
  sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", db.handle(), "main");
  if (backup == nullptr) check_sqlite(copy->handle(), sqlite3_errcode(copy->handle()), "copying the catalogue");
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) check_sqlite(copy->handle(), stepped, "copying the catalogue");
  check_sqlite(copy->handle(), finished, "copying the catalogue");
  db.leave_as_found();
  copy->treat_as_data_only();
  bring_up_to_date(*copy, path);
  return copy;
}

// How a catalogue is opened: by its name, for reading and writing where
// the system allows; read-only through a URI this program writes, which
// in WAL mode still wants a -shm file it can make or share; immutable,
// which wants nothing beside the file and takes it as it stands.
enum class open_way { by_name, read_only, immutable };

std::unique_ptr<sqlite_database> connect(const std::string& path, open_way way) {
  switch (way) {
    case open_way::by_name: return std::make_unique<sqlite_database>(plain_file_name(path), open_mode::read_write);
    case open_way::read_only: return std::make_unique<sqlite_database>(path, open_mode::read_only, "mode=ro");
    case open_way::immutable: return std::make_unique<sqlite_database>(path, open_mode::read_only, "immutable=1");
  }
  throw std::logic_error("open_way");
}

bool writable_by_anyone(const fs::path& path) {
  std::error_code ec;
  const fs::perms p = fs::status(path, ec).permissions();
  if (ec) return false;
  return (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
}

// The ways to try, in order. A file or directory no one may write is not
// opened for writing at all (which the superuser could, and would leave
// -wal and -shm files where the owner wants none); where nothing can be
// made beside the file and no -wal is there, the file is all there is.
std::vector<open_way> ways_to_open(const std::string& path, catalogue_use use) {
  if (use == catalogue_use::write) return {open_way::by_name};
  const fs::path file = fs::absolute(path);
  const bool file_writable = writable_by_anyone(file);
  const bool directory_writable = writable_by_anyone(file.parent_path());
  std::error_code ec;
  const bool has_wal = fs::exists(file.string() + "-wal", ec);
  if (!directory_writable && !has_wal) return {open_way::immutable};
  if (!directory_writable || !file_writable) return {open_way::read_only, open_way::immutable};
  return {open_way::by_name, open_way::read_only, open_way::immutable};
}

// A failure that another, more modest way of opening may get past.
bool refused_for_want_of_rights(const sqlite_error& e) {
  const int primary = e.code() & 0xFF;
  return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH;
}

// Opens and reads the marks, the first thing read through SQLite, on the
// first way that gets that far.
std::unique_ptr<sqlite_database> open_checked(const std::string& path, catalogue_use use, const busy_wait& wait) {
  const std::vector<open_way> ways = ways_to_open(path, use);
  for (size_t i = 0;; ++i) {
    try {
      std::unique_ptr<sqlite_database> db = connect(path, ways[i]);
      try {
        db->treat_as_data_only();
        db->set_busy_wait(wait);
        check_marks(*db, path);
      } catch (...) {
        db->leave_as_found();
        throw;
      }
      return db;
    } catch (const sqlite_error& e) {
      if (i + 1 == ways.size() || !refused_for_want_of_rights(e)) throw;
    }
  }
}

std::unique_ptr<sqlite_database> open_existing(const std::string& path, catalogue_use use, const busy_wait& wait) {
  refuse_unless_ours(path);
  try {
    std::unique_ptr<sqlite_database> db = open_checked(path, use, wait);
    try {
      check_schema(*db, path);
    } catch (...) {
      db->leave_as_found();
      throw;
    }
    // A read leaves an older file as it is, as a catalogue the user may
    // only read cannot be brought up: it reads a copy brought up in memory.
    if (use == catalogue_use::write) {
      bring_up_to_date(*db, path);
    } else if (db->query_integer("PRAGMA user_version") < current_schema_version()) {
      db = brought_up_copy(*db, path);
    }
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
      sqlite_database db(plain_file_name(temp.string()), open_mode::read_write_create);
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
  const std::optional<std::string> data_home = env(environment::data_home.name);
  if (data_home && !data_home->empty() && data_home->front() == '/') {
    return (fs::path(*data_home) / "k1tonquill" / "library.sqlite").string();
  }
  const std::optional<std::string> home = env(environment::home.name);
  if (!home || home->empty()) return std::nullopt;
  return (fs::path(*home) / ".local" / "share" / "k1tonquill" / "library.sqlite").string();
}

std::optional<std::string> default_library_path() {
  return default_library_path([](const std::string& name) -> std::optional<std::string> {
    for (const environment_variable* v : environment_variables) {
      if (name == v->name) return environment_value(*v);
    }
    return std::nullopt;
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

namespace {

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  // A file not made yet is the same by its name, links resolved.
  std::error_code ec_a, ec_b;
  const fs::path name_a = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
  const fs::path name_b = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
  return !ec_a && !ec_b && name_a == name_b;
}

}  // namespace

bool is_catalogue_file(const std::string& catalogue_path, const std::filesystem::path& candidate) {
  if (catalogue_path.empty() || candidate.empty()) return false;
  for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
    if (same_file(catalogue_path + beside, candidate)) return true;
  }
  return false;
}

bool is_catalogue_file(const catalogue& cat, const std::filesystem::path& candidate) {
  return is_catalogue_file(cat.db().file_name(), candidate);
}

std::string catalogue_failure_text(const sqlite_error& e) {
  if (e.busy()) return "is busy: another program has held it for 5 seconds";
  if (e.damaged()) return "is damaged: " + std::string(e.what());
  if ((e.code() & 0xFF) == SQLITE_READONLY) return "cannot be written: " + std::string(e.what());
  if ((e.code() & 0xFF) == SQLITE_FULL) return "cannot be written: the disk is full";
  return e.what();
}

}  // namespace k1
