// fetch, put, audition and undo in the test's process against the
// built-in emulated K1 (a fresh one every run), the journal in a
// catalogue file of the test's directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "exchange/bank_layout.h"
#include "exchange/one_patch.h"
#include "exchange/one_patch_dump.h"
#include "exchange/patch_exchange.h"
#include "library/catalogue_file.h"
#include "library/journal.h"
#include "platform/links/emulated_k1.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_bank_file;

bytes factory_record(uint8_t memory, size_t number) {
  const bytes all = factory_memory(memory);
  const auto first = all.begin() + std::ptrdiff_t(k1_memory::record_offset(number));
  return {first, first + std::ptrdiff_t(k1_memory::record_size(number))};
}

// A bank file whose B-4 is a patch the K1's factory memory does not hold.
bytes bank_with_new_b4(uint8_t bank_start) {
  bytes file = factory_bank_file(0, bank_start);
  const size_t size = bank_start == multi_bank ? multi_record_size : single_record_size;
  const size_t at = size_t(header_size) + 11 * size;
  std::copy_n("New Sound ", 10, file.begin() + std::ptrdiff_t(at));
  const std::span<uint8_t> record(file.data() + at, size);
  record.back() = patch_record_checksum(record);
  return file;
}

bytes b4_of(const bytes& file, size_t size) {
  const auto at = file.begin() + std::ptrdiff_t(size_t(header_size) + 11 * size);
  return {at, at + std::ptrdiff_t(size)};
}

struct patch_transfer : testing::cli_fixture {
  std::string catalogue() const { return (dir.path() / "cat.sqlite").string(); }
  std::string library() const { return "--library=" + catalogue(); }
  std::vector<journal_entry> journal_entries() {
    auto db = open_catalogue_file(catalogue(), catalogue_use::read);
    return journal(*db).entries();
  }
};

TEST_F(patch_transfer, fetch_saves_the_slots_one_patch_dump_as_it_came) {
  for (const char* slot : {"I:A-1", "e:D-8", "ME:B-3"}) {
    const testing::command_result r = run({"fetch", slot, "p.syx", "--emulate=sensing", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    const k1_slot s = *parse_k1_slot(slot);
    const bytes saved = read("p.syx");
    EXPECT_EQ(saved.size(), one_patch::dump_bytes(s.number)) << slot;
    const auto dump = read_one_patch_dump(saved);
    ASSERT_TRUE(dump.has_value()) << slot;
    EXPECT_EQ(dump->slot, s);
    EXPECT_EQ(dump->record, factory_record(s.memory_byte, s.number)) << slot;
  }
}

TEST_F(patch_transfer, fetch_asks_once_more_for_a_damaged_record_and_saves_the_right_one) {
  const testing::command_result r = run({"fetch", "i:A-3", "p.syx", "--emulate=badrecord=3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_one_patch_dump(read("p.syx"))->record, factory_record(0, 34));
}

TEST_F(patch_transfer, a_fetch_or_put_that_cannot_be_made_says_why_and_leaves_nothing) {
  struct failing {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  write("bank.K1", bank_with_new_b4(first_single_bank));
  write("multi.K1", bank_with_new_b4(multi_bank));
  for (const failing& c : {
           failing{{"fetch", "I:A-1", "p.syx", "--emulate=silent"}, 1, "k1tonquill: I:A-1: K1 not Responding...\n"},
           failing{{"fetch", "E:A-1", "p.syx", "--emulate=nocard"},
                   1,
                   "k1tonquill: E:A-1: K1 not Responding... No RAM Card Installed.\n"},
           failing{{"fetch", "M:A-1", "p.syx", "--emulate"}, 2, ""},
           failing{{"fetch", "I:A-1", "--emulate"}, 2, ""},
           failing{{"put", "multi.K1", "B-4", "--to", "I:A-1", "--emulate", library()}, 2, ""},
           failing{{"put", "bank.K1", "--to", "I:A-1", "--emulate", library()},
                   1,
                   "k1tonquill: bank.K1: not a one-patch dump (a bank file needs the SLOT of its patch)\n"},
           failing{{"put", "bank.K1", "B-4", "--emulate", library()}, 2, ""},
           failing{{"put", "bank.K1", "B-4", "--to", "I:A-1", "--emulate=protect", library()},
                   1,
                   "k1tonquill: I:A-1: K1 is Write Protected\n"},
           failing{{"put", "bank.K1", "B-4", "--to", "I:A-1", "--emulate=silent", library()},
                   1,
                   "k1tonquill: I:A-1: what the slot holds could not be fetched: K1 not Responding...; nothing "
                   "written\n"},
       }) {
    const testing::command_result r = run(c.words);
    EXPECT_EQ(r.status, c.status) << c.words[0] << " " << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(files.exists(file_name::from_disk("p.syx")));
  }
  // No write happened, so none is on record.
  EXPECT_TRUE(journal_entries().empty());
}

// Protect refuses the write: the entry recorded before it is dropped.
TEST_F(patch_transfer, put_journals_what_the_slot_held_and_keeps_it_once_written) {
  write("bank.K1", bank_with_new_b4(second_single_bank));
  const testing::command_result r = run({"put", "bank.K1", "i:B-4", "--to", "i:D-8", "--emulate", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "i:D-8: New Sound: Write Successful...\n");
  const std::vector<journal_entry> entries = journal_entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].target, journal_target::k1_slot);
  EXPECT_EQ(entries[0].place, "i:D-8");
  EXPECT_EQ(entries[0].state, journal_state::kept);
  EXPECT_EQ(entries[0].written, b4_of(read("bank.K1"), single_record_size));
  EXPECT_EQ(entries[0].was, factory_record(0, 63));
}

TEST_F(patch_transfer, without_a_catalogue_that_can_be_written_put_writes_only_with_no_backup) {
  write("bank.K1", bank_with_new_b4(first_single_bank));
  std::filesystem::create_directory(dir.path() / "not-a-file.sqlite");
  const std::string unwritable = "--library=" + (dir.path() / "not-a-file.sqlite").string();
  testing::command_result r = run({"put", "bank.K1", "B-4", "--to", "I:A-1", "--emulate", unwritable});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing written (--no-backup writes without a journal)"), std::string::npos) << r.err;
  r = run({"put", "bank.K1", "B-4", "--to", "I:A-1", "--emulate", unwritable, "--no-backup"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(patch_transfer, a_one_patch_syx_goes_in_without_a_slot) {
  ASSERT_EQ(run({"fetch", "MI:C-1", "m.syx", "--emulate"}).status, 0);
  const testing::command_result r = run({"put", "m.syx", "--to", "ME:A-1", "--emulate", library()});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(journal_entries().size(), 1U);
  EXPECT_EQ(journal_entries()[0].written, factory_record(0, 80));
}

TEST_F(patch_transfer, audition_puts_the_slots_own_patch_back_and_marks_its_entry_undone) {
  write("bank.K1", bank_with_new_b4(first_single_bank));
  const testing::command_result r =
      run({"audition", "bank.K1", "B-4", "--channel", "3", "--hold", "200", "--emulate", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("i:D-8: New Sound played; ", 0), 0U) << r.out;
  ASSERT_EQ(journal_entries().size(), 1U);
  EXPECT_EQ(journal_entries()[0].state, journal_state::undone);
  EXPECT_EQ(journal_entries()[0].was, factory_record(0, 63));
}

TEST_F(patch_transfer, audition_refuses_what_it_cannot_play) {
  write("bank.K1", bank_with_new_b4(first_single_bank));
  for (const std::vector<std::string>& words : {
           std::vector<std::string>{"audition", "bank.K1", "B-4", "--at", "E:A-1", "--emulate"},
           std::vector<std::string>{"audition", "bank.K1", "B-4", "--at", "MI:A-1", "--emulate"},
           std::vector<std::string>{"audition", "bank.K1", "B-4", "--channel", "17", "--emulate"},
           std::vector<std::string>{"audition", "bank.K1", "B-4", "--channel", "0", "--emulate"},
           std::vector<std::string>{"audition", "bank.K1", "B-4", "--hold", "99", "--emulate"},
           std::vector<std::string>{"audition", "bank.K1", "B-4", "--hold", "10001", "--emulate"},
       }) {
    EXPECT_EQ(run(words).status, 2) << words[3] << " " << words[4];
  }
}

// Each run of --emulate is a fresh K1: the slot no longer holds what the
// put wrote, so undo leaves it unless --force; the undo is journaled.
TEST_F(patch_transfer, undo_refuses_a_slot_changed_since_and_is_itself_undone_by_the_next_undo) {
  write("bank.K1", bank_with_new_b4(first_single_bank));
  ASSERT_EQ(run({"put", "bank.K1", "B-4", "--to", "I:C-1", "--emulate", library()}).status, 0);
  testing::command_result r = run({"undo", "--emulate", library()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "k1tonquill: I:C-1: changed since entry 1 was written; nothing put back (--force puts it back all "
            "the same)\n");
  r = run({"undo", "--force", "--emulate", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<journal_entry> entries = journal_entries();
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].undoes, 1);
  EXPECT_EQ(entries[1].state, journal_state::undone);
  EXPECT_EQ(entries[0].written, factory_record(0, 16));

  r = run({"undo", "--list", "--json", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"undoes\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"state\": \"undone\""), std::string::npos) << r.out;
  r = run({"undo", "1", library(), "--emulate"});
  EXPECT_EQ(r.err, "k1tonquill: " + catalogue() + ": entry 1 is undone already\n");
  EXPECT_EQ(run({"undo", "7", library(), "--emulate"}).status, 1);
  EXPECT_EQ(run({"undo", "x", library(), "--emulate"}).status, 2);
}

TEST_F(patch_transfer, undo_with_an_empty_journal_has_nothing_to_do) {
  const testing::command_result r = run({"undo", "--emulate", library()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + catalogue() + ": nothing to undo\n");
}

}  // namespace
}  // namespace k1

namespace k1 {
namespace {

// The patch's id as `library list` prints it first on its line.
std::string listed_id(const std::string& listing) {
  const size_t first = listing.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return listing.substr(first, listing.find_first_not_of("0123456789", first) - first);
}

TEST_F(patch_transfer, library_put_writes_a_catalogue_patch_into_one_slot_under_the_journal) {
  write("bank.K1", bank_with_new_b4(first_single_bank));
  const testing::command_result added = run({"library", library(), "add", (dir.path() / "bank.K1").string()});
  ASSERT_EQ(added.status, 0) << added.err;
  const testing::command_result listed = run({"library", library(), "list", "--search", "New Sound"});
  const std::string id = listed_id(listed.out);
  ASSERT_FALSE(id.empty()) << listed.out;

  testing::command_result r = run({"library", library(), "put", id, "--to", "e:C-2", "--emulate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "e:C-2: New Sound: Write Successful...\n");
  const std::vector<journal_entry> entries = journal_entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].place, "e:C-2");
  EXPECT_EQ(entries[0].written, b4_of(read("bank.K1"), single_record_size));
  EXPECT_EQ(entries[0].was, factory_record(1, 32 + 17));

  EXPECT_EQ(run({"library", library(), "put", id, "--to", "MI:A-1", "--emulate"}).status, 2);
  EXPECT_EQ(run({"library", library(), "put", id, "--emulate"}).status, 2);
  r = run({"library", library(), "put", "999", "--to", "I:A-1", "--emulate"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + catalogue() + ": no patch with id 999\n");
  r = run({"library", library(), "put", id, "--to", "I:A-1", "--emulate=protect"});
  EXPECT_EQ(r.err, "k1tonquill: I:A-1: K1 is Write Protected\n");
  EXPECT_EQ(journal_entries().size(), 1U);
  EXPECT_EQ(run({"library", library(), "put", id, "--to", "I:A-1", "--emulate", "--no-backup"}).status, 0);
  EXPECT_EQ(journal_entries().size(), 1U);
}

}  // namespace
}  // namespace k1
