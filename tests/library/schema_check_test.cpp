// A catalogue is only data: a file whose schema is not the one this
// program makes for its version (a trigger, a view, a table or an index
// more, one altered or missing) is refused by every command with one line
// and left byte for byte as it was; none of the SQL stored in it runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/library_fixture.h"
#include "library/catalogue_file.h"
#include "library/catalogue_schema.h"
#include "library/schema_check.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

struct crafted_schema {
  const char* what;
  const char* sql;   // run on a catalogue holding one bank
  const char* line;  // after "k1tonquill: PATH: "
};

class crafted_catalogues : public library_test {
 protected:
  void SetUp() override {
    first = write("A.K1", bank_file_of(0, 0x00, named_records("First", patch_kind::single, 1)));
    second = write("B.K1", bank_file_of(0, 0x20, named_records("Second", patch_kind::single, 50)));
    ASSERT_EQ(run({"add", first}).status, 0);
  }
  // Changes the catalogue as another program would, with nothing of
  // this program's guard on.
  void craft(const char* sql) {
    sqlite_database db(catalogue_path(), open_mode::read_write);
    db.exec(sql);
  }
  std::string first, second;
};

TEST_F(crafted_catalogues, a_schema_other_than_the_one_made_is_refused_unchanged_and_nothing_in_it_runs) {
  const crafted_schema cases[] = {
      {"a recursive trigger that spins",
       "CREATE TRIGGER spin AFTER INSERT ON bank_file BEGIN "
       "INSERT INTO patch (kind, folded, hash, record) "
       "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 5000) "
       "SELECT 'single', 'x' || x, x, zeroblob(88 + x) FROM r; END",
       "is not a patch library as this program makes it: it holds a trigger \"spin\""},
      {"a trigger that deletes other files' places",
       "CREATE TRIGGER wipe AFTER INSERT ON place BEGIN DELETE FROM place WHERE file_id <> new.file_id; END",
       "is not a patch library as this program makes it: it holds a trigger \"wipe\""},
      {"a view", "CREATE VIEW every_patch AS SELECT * FROM patch",
       "is not a patch library as this program makes it: it holds a view \"every_patch\""},
      {"an extra table", "CREATE TABLE notes (text)",
       "is not a patch library as this program makes it: it holds a table \"notes\""},
      {"an extra index", "CREATE INDEX patch_by_kind ON patch (kind)",
       "is not a patch library as this program makes it: it holds an index \"patch_by_kind\""},
      {"an index altered", "DROP INDEX patch_by_name; CREATE INDEX patch_by_name ON patch (hash)",
       "is not a patch library as this program makes it: its index \"patch_by_name\" is altered"},
      {"an index missing", "DROP INDEX place_by_patch",
       "is not a patch library as this program makes it: its index \"place_by_patch\" is missing"},
      {"a table without its check",
       "PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET sql = replace(sql, 'CHECK (kind IN (0, 1))', '') "
       "WHERE name = 'patch'",
       "is not a patch library as this program makes it: its table \"patch\" is altered"},
      {"a name that would break the line", "CREATE TABLE \"x\ny\" (z)",
       "is not a patch library as this program makes it: it holds a table \"x?y\""},
      {"a sequence for no table of ours", "INSERT INTO sqlite_sequence VALUES ('elsewhere', 3)",
       "is not a patch library as this program makes it: its sequence row for \"elsewhere\" is no count of a "
       "table of ours"},
  };
  for (const crafted_schema& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(catalogue_path());
    ASSERT_EQ(run({"add", first}).status, 0);
    craft(c.sql);
    const bytes before = read(catalogue_path());
    const std::vector<std::vector<std::string>> commands = {
        {"add", second}, {"list"}, {"list", "--json"}, {"remove", "1"}, {"forget", first}};
    for (const std::vector<std::string>& args : commands) {
      const command_result r = run(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.err, "k1tonquill: " + catalogue_path() + ": " + c.line + "\n") << args[0];
      EXPECT_EQ(read(catalogue_path()), before) << args[0] << " changed the file";
    }
  }
}

// A change still in the -wal, not yet in the file: the refusal copies
// nothing of it into the file, as a last close would.
TEST_F(crafted_catalogues, a_trigger_still_in_the_wal_is_refused_and_left_there) {
  {
    sqlite_database db(catalogue_path(), open_mode::read_write);
    db.exec("CREATE TRIGGER wipe AFTER INSERT ON place BEGIN DELETE FROM place; END");
    db.leave_as_found();
  }
  const bytes file = read(catalogue_path());
  const bytes wal = read(catalogue_path() + "-wal");
  ASSERT_FALSE(wal.empty());
  for (const char* command : {"list", "add"}) {
    std::vector<std::string> args = {command};
    if (args[0] == "add") args.push_back(second);
    const command_result r = run(args);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "k1tonquill: " + catalogue_path() +
                         ": is not a patch library as this program makes it: it holds a trigger \"wipe\"\n");
    EXPECT_EQ(read(catalogue_path()), file) << command;
    EXPECT_EQ(read(catalogue_path() + "-wal"), wal) << command;
  }
}

// The schema is compared with the one this program makes for the file's
// own version, before any step would bring it up: a file of version 1
// is judged as version 1 is made.
TEST_F(crafted_catalogues, the_schema_made_by_this_program_is_the_one_compared) {
  sqlite_database db(catalogue_path(), open_mode::read_only);
  EXPECT_EQ(schema_difference(db, current_schema_version()), "");
  EXPECT_NE(schema_difference(db, 1), "") << "a newer file is not what version 1 makes";
  sqlite_database empty(":memory:", open_mode::read_write_create);
  EXPECT_EQ(schema_difference(empty, 1), "is damaged: its tables are missing");
}

}  // namespace
}  // namespace k1::testing
