// The journal of bank sends and file changes, and undo of them, in the
// test's process: the emulated K1 is a fresh one every run, the files stay
// from run to run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/bank_writes.h"
#include "cli/file_journal.h"
#include "cli/sysex_files.h"
#include "cli_fixture.h"
#include "exchange/bank_layout.h"
#include "exchange/one_patch.h"
#include "library/catalogue_file.h"
#include "library/journal.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;

// A Single bank file whose A-1 is renamed, so that it differs from the
// K1's factory banks.
bytes changed_single_bank() {
  bytes file = factory_bank_file(0, first_single_bank);
  std::copy_n("Changed   ", 10, file.begin() + header_size);
  const std::span<uint8_t> record(file.data() + header_size, single_record_size);
  record.back() = patch_record_checksum(record);
  return file;
}

struct journaled_changes : testing::cli_fixture {
  std::string catalogue() const { return (dir.path() / "cat.sqlite").string(); }
  std::string library() const { return "--library=" + catalogue(); }
  std::string default_catalogue() const { return (data_home.path() / "k1tonquill" / "library.sqlite").string(); }
  std::vector<journal_entry> entries_in(const std::string& path) {
    auto db = open_catalogue_file(path, catalogue_use::read);
    return journal(*db).entries();
  }
  std::vector<journal_entry> journal_entries() { return entries_in(catalogue()); }
  std::string place_of(const std::string& name) const {
    return std::filesystem::weakly_canonical(dir.path() / name).string();
  }
};

TEST_F(journaled_changes, a_send_journals_the_bank_it_replaces_and_keeps_it_once_written) {
  write("bank.k1", changed_single_bank());
  write("all.k1", factory_all_data_file(0));
  struct sent {
    std::vector<std::string> words;
    const char* place;
    bytes was;  // the records the K1's factory memory holds there
  };
  for (const sent& s :
       {sent{{"send", "bank.k1", "--to", "single-i"}, "single-i", factory_bank_file(0, 0x20)},
        sent{
            {"send", "all.k1", "--to", "all-external", "--pause", "1000"}, "all-external", factory_all_data_file(1)}}) {
    std::vector<std::string> words = s.words;
    words.insert(words.end(), {"--emulate=sensing", library()});
    const testing::command_result r = run(words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Write Successful...\n");
    const journal_entry newest = journal_entries().front();
    EXPECT_EQ(newest.target, journal_target::k1_bank);
    EXPECT_EQ(newest.place, s.place);
    EXPECT_EQ(newest.state, journal_state::kept);
    EXPECT_EQ(newest.written, read(s.words[1]));
    ASSERT_TRUE(newest.was.has_value());
    EXPECT_TRUE(same_records(*newest.was, s.was)) << s.place;
  }
  EXPECT_EQ(journal_entries().size(), 2U);
}

// A refusal drops the entry recorded before the write; a fetch that fails
// writes nothing and records nothing; an answer that never comes keeps it,
// since the K1 may have written.
TEST_F(journaled_changes, a_send_the_k1_refused_leaves_no_entry_and_one_it_did_not_answer_keeps_its_own) {
  write("bank.k1", changed_single_bank());
  write("multi.k1", factory_bank_file(0, multi_bank));
  struct failing {
    std::vector<std::string> words;
    std::string err;
  };
  for (const failing& f : {
           failing{{"send", "bank.k1", "--emulate=protect"}, "k1tonquill: bank.k1: K1 is Write Protected\n"},
           failing{{"send", "multi.k1", "--to", "multi-external", "--emulate=nocard"},
                   "k1tonquill: multi.k1: what multi-external holds could not be fetched: K1 not Responding... No "
                   "RAM Card Installed.; nothing written\n"},
           failing{{"send", "bank.k1", "--emulate=silent"},
                   "k1tonquill: bank.k1: what single-I holds could not be fetched: K1 not Responding...; nothing "
                   "written\n"},
       }) {
    std::vector<std::string> words = f.words;
    words.push_back(library());
    const testing::command_result r = run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, f.err);
  }
  EXPECT_TRUE(journal_entries().empty());

  const testing::command_result r = run({"send", "bank.k1", "--emulate=noanswer", library()});
  EXPECT_EQ(r.status, 1);
  const std::vector<journal_entry> entries = journal_entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(r.err,
            "k1tonquill: bank.k1: Time out Error... K1 not Responding (the K1 may have written some of it: "
            "k1tonquill undo " +
                std::to_string(entries[0].id) + " puts back what was there)\n");
  EXPECT_EQ(entries[0].state, journal_state::kept);
  EXPECT_TRUE(same_records(*entries[0].was, factory_bank_file(0, first_single_bank)));
}

// All Data refused after its first block was written is a write that
// happened in part: its entry stays.
TEST(journal_outcomes, an_entry_is_dropped_only_when_the_first_block_was_refused) {
  const struct {
    send_outcome outcome;
    size_t block;
    bool kept;
  } cases[] = {
      {send_outcome::written, 0, true}, {send_outcome::refused, 0, false},   {send_outcome::refused, 1, true},
      {send_outcome::refused, 2, true}, {send_outcome::unanswered, 0, true}, {send_outcome::unanswered, 2, true},
      {send_outcome::looped, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_have_written({.outcome = c.outcome, .block = c.block, .code = 0x42, .answers = {}}), c.kept)
        << int(c.outcome) << " at block " << c.block;
  }
}

TEST_F(journaled_changes, without_a_catalogue_that_can_be_written_a_send_goes_only_with_no_backup) {
  write("bank.k1", changed_single_bank());
  std::filesystem::create_directory(dir.path() / "not-a-file.sqlite");
  const std::string unwritable = "--library=" + (dir.path() / "not-a-file.sqlite").string();
  testing::command_result r = run({"send", "bank.k1", "--emulate", unwritable});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing written (--no-backup writes without a journal)"), std::string::npos) << r.err;
  r = run({"send", "bank.k1", "--emulate", unwritable, "--no-backup"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Write Successful...\n");
}

// Every --emulate is a fresh K1, which no longer holds what was sent: the
// undo is refused unless --force, and then journaled itself.
TEST_F(journaled_changes, undo_of_a_send_refuses_a_bank_changed_since_and_puts_it_back_with_force) {
  write("bank.k1", changed_single_bank());
  ASSERT_EQ(run({"send", "bank.k1", "--emulate", library()}).status, 0);
  testing::command_result r = run({"undo", "--emulate", library()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "k1tonquill: single-I: changed since entry 1 was written; nothing put back (--force puts it back all "
            "the same)\n");
  r = run({"undo", "--force", "--emulate", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "single-I: put back: Write Successful...\n");
  const std::vector<journal_entry> entries = journal_entries();
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].undoes, 1);
  EXPECT_EQ(entries[0].target, journal_target::k1_bank);
  EXPECT_EQ(entries[0].written, entries[1].was);
  EXPECT_EQ(entries[1].state, journal_state::undone);
  // The fresh K1 held its factory bank, which the undo replaced.
  EXPECT_TRUE(same_records(*entries[0].was, factory_bank_file(0, first_single_bank)));
}

// The records compared, the headers and the trailing byte aside: a bank
// received back from the K1 has the program's header.
TEST_F(journaled_changes, banks_are_compared_by_their_records_alone) {
  const bytes bank = factory_bank_file(0, first_single_bank);
  bytes other_header = bank;
  other_header[6] = 0x01;
  other_header.back() = 0x55;
  EXPECT_TRUE(same_records(bank, other_header));
  EXPECT_FALSE(same_records(bank, changed_single_bank()));
  EXPECT_FALSE(same_records(bank, factory_bank_file(0, second_single_bank)));
  EXPECT_FALSE(same_records(bank, factory_all_data_file(0)));
  EXPECT_FALSE(same_records(bank, bytes{0xF0, 0xF7}));
}

// Each change made and undone, then the undo undone: the file byte for
// byte as it was at each step.
TEST_F(journaled_changes, a_file_change_is_journaled_and_undo_puts_back_each_file_byte_for_byte) {
  const bytes bank = factory_bank_file(0, first_single_bank);
  const bytes other = factory_bank_file(0, second_single_bank);
  struct change {
    std::vector<std::string> words;
    std::vector<std::string> changed;  // the files it replaces, one entry each
  };
  for (const change& c : {
           change{{"rename", "a.k1", "A-1", "Warm Pad"}, {"a.k1"}},
           change{{"copy", "b.k1", "B-2", "a.k1", "C-3"}, {"a.k1"}},
           change{{"swap", "a.k1", "A-1", "a.k1", "D-8"}, {"a.k1"}},
           change{{"swap", "a.k1", "A-1", "b.k1", "D-8"}, {"a.k1", "b.k1"}},
           change{{"import", "x.syx", "a.k1", "--force"}, {"a.k1"}},
           change{{"export", "b.k1", "x.syx", "--force"}, {"x.syx"}},
           change{{"receive", "single-e", "a.k1", "--force", "--emulate"}, {"a.k1"}},
       }) {
    SCOPED_TRACE(c.words[0]);
    std::filesystem::remove(catalogue());
    write("a.k1", bank);
    write("b.k1", other);
    ASSERT_EQ(run({"export", "b.k1", "x.syx", "--force", "--library=" + catalogue() + ".unused"}).status, 0);
    std::vector<bytes> before;
    for (const std::string& f : c.changed) before.push_back(read(f));

    std::vector<std::string> words = c.words;
    words.push_back(library());
    testing::command_result r = run(words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<bytes> after;
    for (const std::string& f : c.changed) after.push_back(read(f));
    std::vector<journal_entry> entries = journal_entries();
    ASSERT_EQ(entries.size(), c.changed.size());
    for (size_t i = 0; i < c.changed.size(); ++i) {
      // Newest first: the last file changed on top.
      const journal_entry& e = entries[c.changed.size() - 1 - i];
      EXPECT_EQ(e.target, journal_target::file);
      EXPECT_EQ(e.place, place_of(c.changed[i]));
      EXPECT_EQ(e.was, before[i]);
      EXPECT_EQ(e.written, after[i]);
      EXPECT_EQ(e.state, journal_state::kept);
    }
    // The files of one change are one change to undo: the oldest entry
    // names none, the others name it.
    for (size_t i = 0; i + 1 < entries.size(); ++i) EXPECT_EQ(entries[i].change_of, entries.back().id);
    EXPECT_EQ(entries.back().change_of, std::nullopt);
    if (entries.size() == 2) {
      r = run({"undo", "--list", "--json", library()});
      EXPECT_NE(r.out.find("\"change_of\": " + std::to_string(entries.back().id) + "}"), std::string::npos) << r.out;
    }
    // One undo, even of the oldest entry by its id, puts back every file.
    r = run({"undo", std::to_string(entries.back().id), library()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < c.changed.size(); ++i) EXPECT_EQ(read(c.changed[i]), before[i]) << c.changed[i];
    for (const journal_entry& e : entries) EXPECT_EQ(journal_entries().back().state, journal_state::undone) << e.id;
    // That undo was one change too: undone, it puts every file's change
    // back.
    r = run({"undo", library()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < c.changed.size(); ++i) EXPECT_EQ(read(c.changed[i]), after[i]) << c.changed[i];
  }
}

// A file --force makes where none was: its entry has no old bytes, and
// undo removes it; undoing that undo makes it again.
TEST_F(journaled_changes, a_file_made_with_force_is_removed_by_undo_and_made_again_by_the_next) {
  write("b.k1", factory_bank_file(0, multi_bank));
  ASSERT_EQ(run({"export", "b.k1", "new.syx", "--force", library()}).status, 0);
  const bytes made = read("new.syx");
  ASSERT_FALSE(journal_entries().front().was.has_value());
  testing::command_result r = run({"undo", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, place_of("new.syx") + ": removed, as before entry 1\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.syx"));
  r = run({"undo", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("new.syx"), made);
  // Without --force nothing can be lost, and nothing is journaled.
  ASSERT_EQ(run({"export", "b.k1", "other.syx", library()}).status, 0);
  EXPECT_EQ(journal_entries().size(), 3U);
}

TEST_F(journaled_changes, undo_leaves_a_file_changed_since_unless_forced) {
  write("a.k1", factory_bank_file(0, first_single_bank));
  const bytes before = read("a.k1");
  ASSERT_EQ(run({"rename", "a.k1", "A-1", "Warm Pad", library()}).status, 0);
  ASSERT_EQ(run({"rename", "a.k1", "A-2", "Cold Pad", "--library=" + catalogue() + ".other"}).status, 0);
  testing::command_result r = run({"undo", library()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + place_of("a.k1") +
                       ": changed since entry 1 was written; nothing put back (--force puts it back all the same)\n");
  EXPECT_NE(read("a.k1"), before);
  r = run({"undo", "--force", library()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("a.k1"), before);
}

journal_entry entry(journal_target target, const std::string& place, const bytes& written,
                    const std::optional<bytes>& was) {
  return {.id = 0,
          .made = "2027-01-01 12:00:00",
          .target = target,
          .place = place,
          .what = "crafted",
          .written = written,
          .was = was,
          .state = journal_state::pending,
          .undoes = std::nullopt,
          .change_of = std::nullopt};
}

// A catalogue is a file like any other and may be handed over: an entry
// its commands could not have written puts nothing back, and --force does
// not make undo replace, remove or plant a file that holds no K1 data.
TEST_F(journaled_changes, undo_puts_back_no_entry_its_commands_could_not_have_written) {
  const bytes bank = factory_bank_file(0, first_single_bank);
  const bytes script = {'r', 'm', ' ', '-', 'r', 'f', ' ', '~', '\n'};
  bytes damaged_record(bank.begin() + header_size, bank.begin() + header_size + single_record_size);
  damaged_record[4] = 0xF7;
  write("notes.txt", bytes{'k', 'e', 'e', 'p', '\n'});
  struct crafted {
    const char* name;
    journal_entry entry;
    std::string says;
  };
  const std::string notes = place_of("notes.txt");
  const std::string made = place_of("made.sh");
  const crafted cases[] = {
      {"a script where there was none", entry(journal_target::file, made, bytes{}, script),
       catalogue() + ": entry 1 names no change of a K1 file; nothing put back"},
      {"a bank by a relative name", entry(journal_target::file, "a.k1", bank, std::nullopt),
       catalogue() + ": entry 2 names no change of a K1 file; nothing put back"},
      {"a bank over a text file", entry(journal_target::file, notes, bank, bank),
       notes + ": holds no K1 bank or dump; nothing put back"},
      {"a text file removed", entry(journal_target::file, notes, bank, std::nullopt),
       notes + ": holds no K1 bank or dump; nothing put back"},
      {"a script planted where a bank is gone", entry(journal_target::file, made, bank, script),
       made + ": gone since entry 5, and what was there is no K1 file; nothing put back"},
      {"a record that would break its dump", entry(journal_target::k1_slot, "I:A-1", damaged_record, damaged_record),
       catalogue() + ": entry 6 holds no patch for I:A-1; nothing put back"},
  };
  {
    auto db = open_catalogue_file(catalogue(), catalogue_use::write);
    journal entries(*db);
    for (const crafted& c : cases) entries.keep(entries.record_pending(c.entry));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const testing::command_result r = run({"undo", std::to_string(i + 1), "--force", "--emulate", library()});
    EXPECT_EQ(r.status, 1) << cases[i].name;
    EXPECT_EQ(r.err, "k1tonquill: " + cases[i].says + "\n") << cases[i].name;
  }
  EXPECT_EQ(read("notes.txt"), (bytes{'k', 'e', 'e', 'p', '\n'}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made.sh"));
  for (const journal_entry& e : journal_entries()) EXPECT_NE(e.state, journal_state::undone) << e.id;

  // Three banks said to be one change: no command writes that.
  {
    auto db = open_catalogue_file(catalogue(), catalogue_use::write);
    journal entries(*db);
    write("a.k1", bank);
    journal_id first = 0;
    for (const char* name : {"a.k1", "b.k1", "c.k1"}) {
      journal_entry e = entry(journal_target::file, place_of(name), bank, std::nullopt);
      if (first != 0) e.change_of = first;
      const journal_id id = entries.record_pending(e);
      if (first == 0) first = id;
      entries.keep(id);
    }
  }
  const testing::command_result r = run({"undo", "--force", library()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + catalogue() + ": entry 9 names no change of a K1 file; nothing put back\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a.k1"));
}

TEST(journaled_files, undo_takes_for_k1_data_what_the_commands_write_and_nothing_else) {
  const bytes bank = factory_bank_file(0, multi_bank);
  const bank_image image = *read_bank_image(bank);
  const bytes one_patch_dump = patch_dump(0, internal_memory, 64, image.record(0, 0));
  const struct {
    const char* name;
    bytes file;
    bool k1;
  } cases[] = {
      {"bank file", bank, true},
      {".syx export", exported_bank(image, "b.syx"), true},
      {".mid export", exported_bank(image, "b.mid"), true},
      {"one-patch .syx", one_patch_dump, true},
      {"text", bytes{'h', 'i', '\n'}, false},
      {"a message of another maker", bytes{0xF0, 0x41, 0x10, 0x42, 0xF7}, false},
      {"nothing", bytes{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_k1_data(c.file), c.k1) << c.name;
}

// The default catalogue keeps the journal when --library names none; one
// that cannot be written leaves the change unjournaled, said in one line.
TEST_F(journaled_changes, a_change_without_a_catalogue_that_can_be_written_goes_on_saying_so) {
  write("a.k1", factory_bank_file(0, first_single_bank));
  testing::command_result r = run({"rename", "a.k1", "A-1", "Warm Pad"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(entries_in(default_catalogue()).size(), 1U);

  std::filesystem::create_directory(dir.path() / "not-a-file.sqlite");
  const std::string unwritable = (dir.path() / "not-a-file.sqlite").string();
  r = run({"rename", "a.k1", "A-1", "Cold Pad", "--library=" + unwritable});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("k1tonquill: a.k1: not journaled: " + unwritable + ": ", 0), 0U) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(read("a.k1")[header_size], 'C');
  // A change that is not made says only why.
  std::filesystem::permissions(dir.path() / "a.k1", std::filesystem::perms::owner_read);
  r = run({"rename", "a.k1", "A-1", "Warm Pad", "--library=" + unwritable});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("not journaled"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
}  // namespace k1
