// Finding, creating and opening the catalogue: a new one carries its marks
// and WAL; any file that is not a catalogue of a version this program
// reads is refused with one line and left byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "cli/library_fixture.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/catalogue_schema.h"
#include "library/library_error.h"
#include "library/sqlite_transaction.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

using catalogue_files = library_test;

// A file SQLite made, with the marks given; its bytes as they stand on disk.
bytes sqlite_file(const std::string& path, std::optional<int> application_id, int user_version,
                  const char* schema = "CREATE TABLE t (x); INSERT INTO t VALUES (1);") {
  {
    // The inner block ends the life of this connection before the file is read below, so the bytes
    // returned are those of a finished database.
    sqlite_database db(path, open_mode::read_write_create);
    // Without a value the id stays at SQLite's default of 0, as in a database whose program never
    // set one.
    if (application_id) db.exec("PRAGMA application_id = " + std::to_string(*application_id));
    db.exec("PRAGMA user_version = " + std::to_string(user_version));
    db.exec(schema);
  }
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(catalogue_files, a_missing_catalogue_is_made_with_its_directories_marks_tables_and_wal) {
  // Two levels that do not exist yet, so that creating only the last directory would not be
  // enough.
  const std::string path = (dir.path() / "deep" / "er" / "library.sqlite").string();
  // The result is not kept; the checks below go through a second, read-only connection and so see
  // what reached the disk. WAL mode is recorded in the database file, which is why that connection
  // reports it too.
  open_catalogue_file(path, catalogue_use::write);
  sqlite_database db(path, open_mode::read_only);
  EXPECT_EQ(db.query_integer("PRAGMA application_id"), library_application_id);
  EXPECT_EQ(db.query_integer("PRAGMA user_version"), current_schema_version());
  EXPECT_EQ(db.query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db.query_integer("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                             "('patch', 'bank_file', 'place')"),
            3);
  // The mask leaves out the set-id and sticky bits, which a directory may take over from its
  // parent. What remains must be exactly 0700: the owner and nobody else.
  EXPECT_EQ(fs::status(dir.path() / "deep").permissions() & fs::perms::all, fs::perms::owner_all);
  // Nothing of the making is left beside it.
  for (const auto& e : fs::directory_iterator(dir.path() / "deep" / "er")) {
    // rfind with position 0 asks whether the name starts with library.sqlite, so SQLite's own -wal
    // and -shm files may be there but a temporary file of another name may not.
    EXPECT_EQ(e.path().filename().string().rfind("library.sqlite", 0), 0u) << e.path();
  }
}

TEST_F(catalogue_files, reading_a_missing_catalogue_gives_an_empty_one_and_makes_no_file) {
  // The catalogue must answer queries on its tables although there is no file. The same is then
  // asked through the command line, with a look for the file after each.
  auto db = open_catalogue_file(catalogue_path(), catalogue_use::read);
  EXPECT_EQ(db->query_integer("SELECT count(*) FROM patch"), 0);
  EXPECT_FALSE(fs::exists(catalogue_path()));
  const command_result r = run({"list", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_FALSE(fs::exists(catalogue_path()));
}

struct refused_file {
  const char* what;
  // Makes the file at the path and returns its exact bytes, which are compared with the file again
  // after each command.
  std::function<bytes(const std::string& path)> make;
  const char* line;  // after "k1tonquill: PATH: "
};

TEST_F(catalogue_files, files_that_are_not_a_catalogue_this_program_reads_are_refused_unchanged) {
  const std::string newer = "is a patch library of a newer version (99); this program reads up to version " +
                            std::to_string(current_schema_version());
  const std::vector<refused_file> cases = {
      {"an empty file",
       [](const std::string& p) {
         std::ofstream(p).close();
         return bytes{};
       },
       "is an empty file, not a patch library"},
      {"a text file",
       [](const std::string& p) {
         std::ofstream(p) << "not a database at all, but long enough to hold a header of a hundred bytes or so, "
                             "really it is";
         std::ifstream in(p, std::ios::binary);
         return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
       },
       "is not a patch library (not an SQLite database)"},
      {"another program's SQLite file", [](const std::string& p) { return sqlite_file(p, std::nullopt, 0); },
       "is not a patch library (an SQLite database of another program)"},
      {"another application id", [](const std::string& p) { return sqlite_file(p, 0x12345678, 1); },
       "is not a patch library (an SQLite database of another program)"},
      {"a newer version", [](const std::string& p) { return sqlite_file(p, library_application_id, 99); },
       newer.c_str()},
      {"our mark without a version", [](const std::string& p) { return sqlite_file(p, library_application_id, 0); },
       "is damaged: it carries no schema version"},
      {"our marks without our tables", [](const std::string& p) { return sqlite_file(p, library_application_id, 1); },
       "is damaged: its tables are missing"},
      {"a damaged file",
       [](const std::string& p) {
         sqlite_file(p, library_application_id, 1);
         // The header stays; the schema page becomes noise.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         for (int i = 0; i < 3000; ++i) f.put(char(0xA5 ^ i));
         f.close();
         std::ifstream in(p, std::ios::binary);
         return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
       },
       nullptr},
  };
  for (const refused_file& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(catalogue_path());
    const bytes before = c.make(catalogue_path());
    for (const char* command : {"add", "list", "remove", "forget"}) {
      std::vector<std::string> args = {command};
      if (std::string(command) == "add")
        args.push_back(write("A.K1", bank_file_of(0, 0, named_records("P", patch_kind::single, 1))));
      if (std::string(command) == "remove") args.push_back("1");
      if (std::string(command) == "forget") args.push_back("A.K1");
      const command_result r = run(args);
      EXPECT_EQ(r.status, 1) << command;
      if (c.line != nullptr) {
        EXPECT_EQ(r.err, "k1tonquill: " + catalogue_path() + ": " + c.line + "\n") << command;
      } else {
        EXPECT_EQ(r.err.rfind("k1tonquill: " + catalogue_path() + ": is damaged: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      }
      EXPECT_EQ(read(catalogue_path()), before) << command << " changed the file";
    }
    EXPECT_FALSE(fs::exists(catalogue_path() + "-journal"));
  }
}

TEST_F(catalogue_files, a_directory_in_the_catalogues_place_is_refused) {
  fs::create_directory(catalogue_path());
  const command_result r = run({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + catalogue_path() + ": is a directory, not a patch library\n");
}

// A catalogue as a program that knew only the first `steps` wrote it.
void make_catalogue_of_version(const std::string& path, size_t steps) {
  sqlite_database db(path, open_mode::read_write_create);
  sqlite_transaction t(db);
  db.exec("PRAGMA application_id = " + std::to_string(library_application_id));
  migrate(db, 0, migration_steps().first(steps));
  t.commit();
  db.exec("PRAGMA journal_mode = WAL");
}

TEST_F(catalogue_files, an_older_catalogue_is_brought_up_by_the_steps_it_lacks_and_a_failing_step_leaves_it_as_it_was) {
  make_catalogue_of_version(catalogue_path(), 1);
  const migration_step later[] = {migration_steps()[0], {2, "ALTER TABLE patch ADD COLUMN comment TEXT"}};
  {
    sqlite_database db(catalogue_path(), open_mode::read_write);
    sqlite_transaction t(db);
    migrate(db, 1, later);
    t.commit();
    EXPECT_EQ(db.query_integer("PRAGMA user_version"), 2);
    EXPECT_EQ(db.query_integer("SELECT count(*) FROM pragma_table_info('patch') WHERE name = 'comment'"), 1);
  }
  // A step that fails half-way rolls back with the transaction around it.
  const std::string other = (dir.path() / "other.sqlite").string();
  make_catalogue_of_version(other, 1);
  const migration_step broken[] = {migration_steps()[0], {2, "CREATE TABLE x (y); SELECT * FROM nowhere"}};
  sqlite_database db(other, open_mode::read_write);
  try {
    sqlite_transaction t(db);
    migrate(db, 1, broken);
    t.commit();
  } catch (const sqlite_error&) {
  }
  EXPECT_EQ(db.query_integer("PRAGMA user_version"), 1);
  EXPECT_EQ(db.query_integer("SELECT count(*) FROM sqlite_master WHERE name = 'x'"), 0);
}

// The first catalogues held no journal: opened to write, one gains it and
// keeps every patch and place it had.
TEST_F(catalogue_files, a_catalogue_of_the_first_version_gains_the_journal_and_keeps_its_rows) {
  make_catalogue_of_version(catalogue_path(), 1);
  {
    sqlite_database db(catalogue_path(), open_mode::read_write);
    db.exec(
        "INSERT INTO patch (kind, name, folded, record) VALUES ('single', 'Old', 'old', "
        "CAST('Old       ' AS BLOB) || zeroblob(78));"
        "INSERT INTO bank_file (path) VALUES ('/banks/a.K1');"
        "INSERT INTO place VALUES (1, 'I', 'A-1', 1, '2026-01-01T00:00:00Z')");
  }
  catalogue c(open_catalogue_file(catalogue_path(), catalogue_use::write));
  EXPECT_EQ(c.db().query_integer("PRAGMA user_version"), current_schema_version());
  EXPECT_EQ(c.db().query_integer("SELECT count(*) FROM sqlite_master WHERE name = 'journal'"), 1);
  ASSERT_EQ(c.places(1).size(), 1U);
  EXPECT_EQ(c.places(1).front().path, "/banks/a.K1");
  EXPECT_EQ(c.summary(1)->name, "Old");
}

// A catalogue of every earlier version keeps every patch and place: a
// Multi place learns its memory from its bank file while the file is
// there, else its memory is unknown; a read reads it brought up without
// changing the file.
bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(catalogue_files, a_catalogue_of_every_earlier_version_keeps_every_patch_and_place) {
  const bytes card_multis = bank_file_of(1, 0x40, named_records("Card", patch_kind::multi, 1));
  const std::string card = (dir.path() / "CARD.K1").string();
  dir.write("CARD.K1", card_multis);
  for (const size_t version : {size_t(1), size_t(2)}) {
    SCOPED_TRACE(version);
    const std::string path = (dir.path() / ("v" + std::to_string(version) + ".sqlite")).string();
    make_catalogue_of_version(path, version);
    {
      sqlite_database db(path, open_mode::read_write);
      db.exec(
          "INSERT INTO patch (kind, name, folded, record) VALUES "
          "('single', 'Pad', 'pad       ', CAST('Pad       ' AS BLOB) || zeroblob(78)),"
          "('multi', 'Card 1', 'card 1    ', CAST('Card 1    ' AS BLOB) || zeroblob(66)),"
          "('multi', 'Gone', 'gone      ', CAST('Gone      ' AS BLOB) || zeroblob(66));"
          "INSERT INTO bank_file (path) VALUES ('/banks/a.K1'), ('" +
          card +
          "'), ('/gone/G.K1');"
          "INSERT INTO place VALUES (1, 'e', 'A-1', 1, '2026-01-01T00:00:00Z'),"
          "(2, 'M', 'A-1', 2, '2026-01-02T00:00:00Z'), (3, 'M', 'D-8', 3, '2026-01-03T00:00:00Z');"
          "DELETE FROM patch WHERE id = 3; INSERT INTO patch (kind, name, folded, record) VALUES "
          "('multi', 'Gone', 'gone      ', CAST('Gone      ' AS BLOB) || zeroblob(66));"
          "UPDATE place SET patch_id = 4 WHERE file_id = 3");
    }
    const bytes before = file_bytes(path);
    const auto check = [&](catalogue& c) {
      EXPECT_EQ(c.patch_count(), 3);
      EXPECT_EQ(c.places(1), (std::vector<patch_place>{{"/banks/a.K1", "e", "A-1", "2026-01-01T00:00:00Z"}}));
      EXPECT_EQ(c.places(2), (std::vector<patch_place>{{card, "ME", "A-1", "2026-01-02T00:00:00Z"}}));
      EXPECT_EQ(c.places(2).front().memory(), "external");
      EXPECT_EQ(c.places(4), (std::vector<patch_place>{{"/gone/G.K1", "M", "D-8", "2026-01-03T00:00:00Z"}}));
      EXPECT_EQ(c.places(4).front().memory(), "");
      EXPECT_EQ(c.summary(1)->name, "Pad");
      // The padding of the old names is gone: "pad " is the word "pad".
      EXPECT_EQ(c.search(patch_filter::words("pad ")), std::vector<patch_id>{1});
      EXPECT_EQ(c.search(patch_filter::words("d 1")), std::vector<patch_id>{2});
    };
    {
      catalogue read(open_catalogue_file(path, catalogue_use::read));
      check(read);
    }
    EXPECT_EQ(file_bytes(path), before) << "a read leaves the file as it was";
    catalogue c(open_catalogue_file(path, catalogue_use::write));
    EXPECT_EQ(c.db().query_integer("PRAGMA user_version"), current_schema_version());
    check(c);
    // Ids are never reused: the removed 3 stays removed.
    c.add_file("/banks/new.K1", {{"I", patch_kind::single, {{0, patch_record("New", patch_kind::single, 9)}}}},
               "2026-02-01T00:00:00Z");
    EXPECT_EQ(c.search(patch_filter::words("new")), std::vector<patch_id>{5});
  }
}

// A row no add could write cannot be brought up: one line, the file as it was.
TEST_F(catalogue_files, an_older_catalogue_with_a_row_of_no_kind_is_refused_unchanged) {
  make_catalogue_of_version(catalogue_path(), 2);
  {
    sqlite_database db(catalogue_path(), open_mode::read_write);
    db.exec(
        "PRAGMA ignore_check_constraints = ON; INSERT INTO patch (kind, name, folded, record) VALUES "
        "('chord', 'X', 'x', CAST('X         ' AS BLOB) || zeroblob(78))");
  }
  const bytes before = file_bytes(catalogue_path());
  for (const catalogue_use use : {catalogue_use::read, catalogue_use::write}) {
    try {
      open_catalogue_file(catalogue_path(), use);
      ADD_FAILURE() << "opened";
    } catch (const library_error& e) {
      const std::string line =
          "is damaged: a row cannot be brought up to version " + std::to_string(current_schema_version());
      EXPECT_NE(std::string(e.what()).find(line), std::string::npos) << e.what();
    }
    EXPECT_EQ(file_bytes(catalogue_path()), before);
  }
}

TEST_F(catalogue_files, a_catalogue_of_version_0_is_made_by_every_step_from_the_first) {
  // A new in-memory database has user_version 0, which is the version passed to migrate(). No list
  // of steps is given, so the program's own are used.
  sqlite_database db(":memory:", open_mode::read_write_create);
  migrate(db, 0);
  EXPECT_EQ(db.query_integer("PRAGMA user_version"), current_schema_version());
  EXPECT_EQ(db.query_integer("SELECT count(*) FROM sqlite_master WHERE name = 'place_by_patch'"), 1);
}

TEST_F(catalogue_files, the_default_place_follows_xdg_data_home_when_absolute_else_home) {
  struct place_case {
    std::optional<std::string> data_home, home, expected;
  };
  // An empty or relative XDG_DATA_HOME is treated like a missing one: "relative/dir" with home
  // "/home/u" gives the path below /home/u/.local/share. With neither variable there is no default
  // path at all, and the caller gets nullopt.
  const place_case cases[] = {
      {"/data", "/home/u", "/data/k1tonquill/library.sqlite"},
      {std::nullopt, "/home/u", "/home/u/.local/share/k1tonquill/library.sqlite"},
      {"", "/home/u", "/home/u/.local/share/k1tonquill/library.sqlite"},
      {"relative/dir", "/home/u", "/home/u/.local/share/k1tonquill/library.sqlite"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const place_case& c : cases) {
    // Stands in for the real environment, so the result does not depend on the machine running the
    // test. A name other than XDG_DATA_HOME is answered with the home value.
    const auto env = [&](const std::string& name) { return name == "XDG_DATA_HOME" ? c.data_home : c.home; };
    EXPECT_EQ(default_library_path(env), c.expected);
  }
}

// Permission bits stop no superuser, so what is checked is the way the
// file is opened: read-only, and with nothing made beside it where its
// directory cannot be written. As any other user the list would fail
// without it ("cannot be written").
TEST_F(catalogue_files, a_catalogue_that_cannot_be_written_still_lists_and_searches) {
  const fs::path place = dir.path() / "kept";
  fs::create_directory(place);
  const std::string path = (place / "library.sqlite").string();
  library_context c = context();
  c.catalogue_path = path;
  ASSERT_EQ(
      run_with(c, {"add", write("A.K1", bank_file_of(0, 0, named_records("Kept", patch_kind::single, 1)))}).status, 0);
  const bytes before = read(path);
  struct locked_place {
    const char* what;
    fs::path locked;
    fs::perms perms;
  };
  const locked_place cases[] = {
      {"a file no one may write", path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
      {"a directory no one may write", place, fs::perms::owner_read | fs::perms::owner_exec},
  };
  for (const locked_place& l : cases) {
    SCOPED_TRACE(l.what);
    const fs::perms was = fs::status(l.locked).permissions();
    fs::permissions(l.locked, l.perms);
    std::vector<fs::path> beside;
    for (const auto& e : fs::directory_iterator(place)) beside.push_back(e.path());
    {
      const std::unique_ptr<sqlite_database> db = open_catalogue_file(path, catalogue_use::read);
      EXPECT_TRUE(db->read_only());
      EXPECT_EQ(db->query_integer("SELECT count(*) FROM patch"), 32);
    }
    const command_result listed = run_with(c, {"list", "--search", "kept 3"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Kept 3 "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Kept 32"), std::string::npos) << listed.out;
    std::vector<fs::path> after;
    for (const auto& e : fs::directory_iterator(place)) after.push_back(e.path());
    if (l.locked == place) {
      EXPECT_EQ(after, beside) << "nothing made beside the file";
    }
    fs::permissions(l.locked, was);
    EXPECT_EQ(read(path), before);
  }
  // Where it can be written it is opened for writing, as add needs.
  EXPECT_FALSE(open_catalogue_file(path, catalogue_use::read)->read_only());
}

// SQLite would read "file:..." as a URI and ":memory:" as a database in
// memory; a name the user gives is always a file of that name.
TEST_F(catalogue_files, a_catalogue_named_like_a_uri_or_memory_is_a_file_of_that_name) {
  const fs::path start = fs::current_path();
  fs::current_path(dir.path());
  const std::string bank = write("A.K1", bank_file_of(0, 0, named_records("Named", patch_kind::single, 1)));
  for (const char* name : {"file:x.sqlite", ":memory:", "file:y.sqlite?mode=memory&cache=shared"}) {
    SCOPED_TRACE(name);
    library_context c = context();
    c.catalogue_path = name;
    const command_result added = run_with(c, {"add", bank});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / name));
    const command_result listed = run_with(c, {"list", "--search", "named 7"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Named 7"), std::string::npos) << listed.out;
    EXPECT_EQ(contents_of((dir.path() / name).string()).find("named 7") != std::string::npos, true);
  }
  fs::current_path(start);
}

TEST(sqlite_names, a_plain_name_is_never_a_uri_and_a_uri_escapes_the_path) {
  EXPECT_EQ(plain_file_name("file:x"), "./file:x");
  EXPECT_EQ(plain_file_name(":memory:"), "./:memory:");
  EXPECT_EQ(plain_file_name("/tmp/file:x"), "/tmp/file:x");
  EXPECT_EQ(plain_file_name("lib.sqlite"), "lib.sqlite");
  EXPECT_EQ(file_uri("/a b/c?d#e%f", "mode=ro"), "file:///a%20b/c%3Fd%23e%25f?mode=ro");
  EXPECT_EQ(file_uri("//x/y", "immutable=1"), "file:////x/y?immutable=1");
  EXPECT_EQ(file_uri("file:z", "mode=ro"), "file:file%3Az?mode=ro");
}

}  // namespace
}  // namespace k1::testing
