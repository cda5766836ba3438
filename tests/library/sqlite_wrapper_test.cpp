// The SQLite wrapper: values round trip through statements, a transaction
// left by an exception rolls back, and a lock held too long ends the wait
// on the clock the connection is given.
#include <gtest/gtest.h>

#include <stdexcept>

#include "library/sqlite_database.h"
#include "library/sqlite_transaction.h"
#include "support/patch_banks.h"
#include "support/test_machine.h"

namespace k1::testing {
namespace {

// Tests the SQLite wrapper by itself, with tables made on the spot and no catalogue. Where one
// connection is enough the database is in memory; where two have to meet it is a file in the
// test's own directory. The lock tests let one connection hold a transaction while another tries
// to begin one, and the waiting runs on a virtual clock. What was kept is then read back with a
// query.
class sqlite_wrapper : public ::testing::Test {
 protected:
  std::string path() const { return (dir.path() / "t.sqlite").string(); }
  temp_dir dir;
};

TEST_F(sqlite_wrapper, values_of_every_type_come_back_as_bound_blobs_with_zero_bytes_and_empty_ones_included) {
  sqlite_database db(":memory:", open_mode::read_write_create);
  db.exec("CREATE TABLE t (i INTEGER, s TEXT, b BLOB, n)");
  sqlite_statement insert = db.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
  const bytes blob = {0x00, 0xF0, 0x7F, 0x00};
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would change it. The text is given with its length because a plain C string would end at the
  // zero byte.
  insert.bind(1, 9007199254740993LL).bind(2, std::string_view("a\0b", 3)).bind_blob(3, blob).bind_null(4).run();
  // SQLite refuses new bindings on a statement that has been stepped until it is reset.
  insert.reset();
  // An empty vector may have a null data pointer, and SQLite binds a null pointer as NULL. The
  // typeof column below shows whether the value stayed a blob.
  insert.bind(1, -1LL).bind(2, "").bind_blob(3, bytes{}).bind_null(4).run();

  sqlite_statement q = db.prepare("SELECT i, s, b, n, typeof(b) FROM t ORDER BY rowid");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.column_integer(0), 9007199254740993LL);
  EXPECT_EQ(q.column_text(1), std::string("a\0b", 3));
  EXPECT_EQ(q.column_blob(2), blob);
  EXPECT_TRUE(q.column_is_null(3));
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.column_integer(0), -1);
  EXPECT_EQ(q.column_text(1), "");
  EXPECT_EQ(q.column_blob(2), bytes{});
  EXPECT_EQ(q.column_text(4), "blob") << "an empty blob must not turn into NULL";
  EXPECT_FALSE(q.step());
}

TEST_F(sqlite_wrapper, failures_are_one_exception_type_naming_what_was_done_and_why) {
  sqlite_database db(":memory:", open_mode::read_write_create);
  try {
    // The missing table is found while the statement is compiled, before any step. The message
    // names that stage and then gives SQLite's own reason.
    db.prepare("SELECT * FROM nowhere");
    FAIL() << "no exception";
  } catch (const sqlite_error& e) {
    EXPECT_EQ(std::string(e.what()), "prepare: no such table: nowhere");
  }
  db.exec("CREATE TABLE t (x UNIQUE)");
  db.exec("INSERT INTO t VALUES (1)");
  sqlite_statement again = db.prepare("INSERT INTO t VALUES (1)");
  // The statement compiles well and fails only when it runs, on the UNIQUE column, yet the
  // exception type is the same.
  EXPECT_THROW(again.run(), sqlite_error);
  // Opening with create makes the database file but not the directory it should be in.
  EXPECT_THROW(sqlite_database((dir.path() / "missing" / "x.sqlite").string(), open_mode::read_write_create),
               sqlite_error);
}

TEST_F(sqlite_wrapper, a_transaction_left_by_an_exception_leaves_nothing_and_a_committed_one_stays) {
  sqlite_database db(path(), open_mode::read_write_create);
  db.exec("CREATE TABLE t (x)");
  try {
    sqlite_transaction t(db);
    db.exec("INSERT INTO t VALUES (1)");
    // Unwinding destroys t without a commit, and that is what rolls the insert back; the handler
    // below has nothing to do.
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(db.query_integer("SELECT count(*) FROM t"), 0);
  {
    sqlite_transaction t(db);
    db.exec("INSERT INTO t VALUES (2)");
    t.commit();
  }
  // A second connection sees only what was committed to the file. The sum is 2 and not 3, so the
  // first insert is gone for good.
  sqlite_database other(path(), open_mode::read_only);
  EXPECT_EQ(other.query_integer("SELECT sum(x) FROM t"), 2);
}

TEST_F(sqlite_wrapper, a_writer_waits_five_seconds_of_its_clock_for_another_writer_then_fails_as_busy) {
  sqlite_database holder(path(), open_mode::read_write_create);
  // WAL mode is stored in the database file, so the second connection works in it too. It cannot
  // be switched on inside a transaction, hence its place before held.
  holder.query_text("PRAGMA journal_mode = WAL");
  holder.exec("CREATE TABLE t (x)");
  sqlite_transaction held(holder);
  holder.exec("INSERT INTO t VALUES (1)");

  virtual_clock clock;
  const double start = clock.now();
  sqlite_database waiter(path(), open_mode::read_write);
  waiter.set_busy_wait(virtual_wait(clock));
  try {
    // The write lock is asked for as the transaction begins, so the constructor throws and FAIL is
    // not reached.
    sqlite_transaction t(waiter);
    FAIL() << "the write lock was had while another writer held it";
  } catch (const sqlite_error& e) {
    EXPECT_TRUE(e.busy()) << e.what();
  }
  EXPECT_GE(clock.now() - start, 5.0);
  // The wait may end a little late, by the last sleep, but not go on for another round.
  EXPECT_LT(clock.now() - start, 5.2);
  // A reader is not held up by the writer in WAL mode.
  EXPECT_EQ(waiter.query_integer("SELECT count(*) FROM t"), 0);
}

TEST_F(sqlite_wrapper, a_writer_gets_the_lock_once_the_other_lets_go_within_the_wait) {
  auto holder = std::make_unique<sqlite_database>(path(), open_mode::read_write_create);
  holder->query_text("PRAGMA journal_mode = WAL");
  holder->exec("CREATE TABLE t (x)");
  // Held by pointer so that the sleep function can end the transaction while the other connection
  // is still waiting.
  auto held = std::make_unique<sqlite_transaction>(*holder);

  virtual_clock clock;
  busy_wait w = virtual_wait(clock);
  // After two virtual seconds of waiting the holder commits.
  w.sleep_for = [&](double s) {
    clock.advance(s);
    // 1002.0 is a reading of the clock, not a length of time, so it depends on where virtual_clock
    // starts. The test of held makes the commit happen once; after the reset a later sleep only
    // moves the clock.
    if (held && clock.now() >= 1002.0) {
      holder->exec("INSERT INTO t VALUES (7)");
      held->commit();
      held.reset();
    }
  };
  sqlite_database waiter(path(), open_mode::read_write);
  waiter.set_busy_wait(w);
  // The constructor does the waiting: it calls the sleep function above until the holder has
  // committed, then returns with the lock.
  sqlite_transaction t(waiter);
  waiter.exec("INSERT INTO t VALUES (8)");
  t.commit();
  // 7 from the holder and 8 from the waiter: both writes were kept.
  EXPECT_EQ(waiter.query_integer("SELECT sum(x) FROM t"), 15);
}

}  // namespace
}  // namespace k1::testing
