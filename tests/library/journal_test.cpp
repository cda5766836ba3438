#include "library/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/catalogue_schema.h"
#include "library/library_error.h"
#include "library/sqlite_database.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

struct journal_test : ::testing::Test {
  journal_test() { migrate(db, 0); }

  journal_entry slot_write(const std::string& slot, uint8_t fill) {
    return {.made = "2027-01-01T00:00:00Z",
            .target = journal_target::k1_slot,
            .place = slot,
            .what = "Warm Pad",
            .written = bytes(88, fill),
            .was = bytes(88, uint8_t(fill + 1)),
            .state = journal_state::pending,
            .undoes = std::nullopt,
            .change_of = std::nullopt};
  }

  sqlite_database db{":memory:", open_mode::read_write_create};
  journal j{db};
};

TEST_F(journal_test, an_entry_is_pending_until_its_outcome_is_known_and_gone_when_refused) {
  const journal_id written = j.record_pending(slot_write("I:A-1", 1));
  const journal_id refused = j.record_pending(slot_write("I:A-2", 3));
  EXPECT_EQ(j.entry(written)->state, journal_state::pending);
  j.keep(written);
  j.drop(refused);
  const std::vector<journal_entry> all = j.entries();
  ASSERT_EQ(all.size(), 1U);
  journal_entry expected = slot_write("I:A-1", 1);
  expected.id = written;
  expected.state = journal_state::kept;
  EXPECT_EQ(all.front(), expected);
  EXPECT_FALSE(j.entry(refused).has_value());
}

// An undo is journaled as a write of its own, so the next undo takes it
// back; a file that did not exist keeps no bytes of what was there.
TEST_F(journal_test, the_newest_entry_not_undone_is_the_next_to_undo_undos_included) {
  const journal_id put = j.record_pending(slot_write("i:D-8", 5));
  j.keep(put);
  journal_entry file{.made = "2027-01-01T00:00:01Z",
                     .target = journal_target::file,
                     .place = "/home/k1/new.K1",
                     .what = "bank file",
                     .written = bytes(2826, 7),
                     .was = std::nullopt,
                     .state = journal_state::pending,
                     .undoes = std::nullopt,
                     .change_of = std::nullopt};
  const journal_id saved = j.record_pending(file);
  j.keep(saved);
  EXPECT_EQ(j.newest_to_undo()->id, saved);
  EXPECT_FALSE(j.newest_to_undo()->was.has_value());

  j.mark_undone(saved);
  EXPECT_EQ(j.newest_to_undo()->id, put);
  journal_entry undo = slot_write("i:D-8", 6);
  undo.undoes = put;
  const journal_id undo_id = j.record_pending(undo);
  j.mark_undone(put);
  j.keep(undo_id);
  EXPECT_EQ(j.newest_to_undo()->id, undo_id);
  EXPECT_EQ(j.newest_to_undo()->undoes, put);
  j.mark_undone(undo_id);
  EXPECT_FALSE(j.newest_to_undo().has_value());
}

// A write cut short by a kill leaves its entry pending: it may have
// happened, so it can still be undone.
TEST_F(journal_test, a_pending_entry_left_by_a_killed_command_can_be_undone) {
  const journal_id left = j.record_pending(slot_write("E:B-2", 9));
  EXPECT_EQ(j.newest_to_undo()->id, left);
}

TEST_F(journal_test, only_the_newest_entries_are_kept) {
  journal_id last = 0;
  for (size_t i = 0; i < journal_capacity + 5; ++i) last = j.record_pending(slot_write("I:A-1", uint8_t(i % 100)));
  const std::vector<journal_entry> all = j.entries();
  ASSERT_EQ(all.size(), journal_capacity);
  EXPECT_EQ(all.front().id, last);
  EXPECT_EQ(all.back().id, last - journal_id(journal_capacity) + 1);
}

TEST_F(journal_test, a_row_this_program_never_writes_is_refused) {
  j.record_pending(slot_write("I:A-1", 1));
  db.exec("UPDATE journal SET place = ''");
  EXPECT_THROW(j.entries(), library_error);
  db.exec("UPDATE journal SET place = printf('%.*c', 5000, 'x')");
  EXPECT_THROW(j.newest_to_undo(), library_error);
}

}  // namespace
}  // namespace k1
