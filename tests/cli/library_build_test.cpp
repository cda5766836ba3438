// `library build`, `remove` and `forget`: a bank of exactly the patches
// chosen, in their order; and patches and places leaving the catalogue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "exchange/bank_layout.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/journal.h"
#include "library_fixture.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

class building : public library_test {
 protected:
  void SetUp() override {
    singles = named_records("Single", patch_kind::single, 1);
    multis = named_records("Multi", patch_kind::multi, 100);
    ASSERT_EQ(run({"add", write("S.K1", bank_file_of(0, 0x20, singles)), write("M.K1", bank_file_of(1, 0x40, multis))})
                  .status,
              0);
  }
  // Ids 1 to 32 are the Singles, 33 to 64 the Multis, in bank order.
  static std::vector<std::string> ids(int first, int count, int step = 1) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(first + i * step));
    return out;
  }
  std::vector<std::string> build_args(const std::string& out, const std::vector<std::string>& chosen) {
    std::vector<std::string> args = {"build", out};
    args.insert(args.end(), chosen.begin(), chosen.end());
    return args;
  }
  std::vector<bytes> singles, multis;
};

TEST_F(building, a_built_bank_holds_the_patches_chosen_in_their_order_with_a_single_or_multi_header) {
  std::vector<std::string> reversed = ids(1, 32);
  std::reverse(reversed.begin(), reversed.end());
  const command_result r = run(build_args("NEW.K1", reversed));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "NEW.K1: a Single bank of 32 patches\n");
  std::vector<bytes> expected = singles;
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(read((dir.path() / "NEW.K1").string()), bank_file_of(0, 0x00, expected));

  ASSERT_EQ(run(build_args("MULTI.K1", ids(33, 32))).status, 0);
  const bytes built = read((dir.path() / "MULTI.K1").string());
  EXPECT_EQ(built, bank_file_of(0, 0x40, multis)) << "internal memory, Multi bank 40";
  const std::optional<bank_image> image = read_bank_image(built);
  ASSERT_TRUE(image.has_value());
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(patch_record_checksum_holds(image->record(0, i)));
}

// A command changing OUT holds its lock past the five seconds build waits.
TEST_F(building, an_out_file_another_command_is_changing_is_busy_and_kept) {
  const bytes old = bank_file_of(0, 0x00, singles);
  write("OUT.K1", old);
  const int lock = ::open((dir.path() / ".OUT.K1.k1lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  virtual_clock clock;
  const double start = clock.now();
  library_context c = context();
  c.wait = virtual_wait(clock);
  std::vector<std::string> args = build_args("OUT.K1", ids(33, 32));
  args.insert(args.begin() + 1, "--force");
  const command_result r = run_with(c, args);
  ::close(lock);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: OUT.K1: busy: another command is changing it\n");
  EXPECT_NEAR(clock.now() - start, 5.0, 0.2);
  EXPECT_EQ(read((dir.path() / "OUT.K1").string()), old);
}

TEST_F(building, the_same_patch_may_fill_several_slots) {
  std::vector<std::string> chosen(32, "7");
  ASSERT_EQ(run(build_args("SEVEN.K1", chosen)).status, 0);
  EXPECT_EQ(read((dir.path() / "SEVEN.K1").string()), bank_file_of(0, 0, std::vector<bytes>(32, singles[6])));
}

TEST_F(building, a_wrong_count_mixed_kinds_or_unknown_ids_are_refused_and_nothing_is_written) {
  std::vector<std::string> mixed = ids(1, 31);
  mixed.push_back("40");
  std::vector<std::string> unknown = ids(1, 31);
  unknown.push_back("999");
  std::vector<std::string> junk = ids(1, 31);
  junk.push_back("1x");
  const struct {
    std::vector<std::string> chosen;
    int status;
    std::string line;
  } cases[] = {
      {ids(1, 31), 2,
       "k1tonquill: library build: a bank holds 32 patches, 31 given (see k1tonquill library build --help)\n"},
      {ids(1, 33), 2,
       "k1tonquill: library build: a bank holds 32 patches, 33 given (see k1tonquill library build --help)\n"},
      {junk, 2, "k1tonquill: library build: \"1x\" is not a patch id (see k1tonquill library build --help)\n"},
      {mixed, 1, "k1tonquill: OUT.K1: the patches are not all of one kind (1 is a single, 40 a multi)\n"},
      {unknown, 1, "k1tonquill: " + catalogue_path() + ": no patch with id 999\n"},
  };
  for (const auto& c : cases) {
    const command_result r = run(build_args("OUT.K1", c.chosen));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.line);
    EXPECT_FALSE(fs::exists(dir.path() / "OUT.K1"));
  }
}

TEST_F(building, an_existing_file_is_replaced_only_with_force_and_another_case_is_another_file) {
  const std::string old = write("mine.k1", bytes{1, 2, 3});
  const command_result refused = run(build_args("mine.k1", ids(1, 32)));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "k1tonquill: mine.k1: exists already (--force replaces it)\n");
  EXPECT_EQ(read(old), (bytes{1, 2, 3}));

  ASSERT_EQ(run(build_args("MINE.K1", ids(1, 32))).status, 0);
  EXPECT_EQ(read((dir.path() / "MINE.K1").string()), bank_file_of(0, 0, singles));
  EXPECT_EQ(read(old), (bytes{1, 2, 3}));

  std::vector<std::string> forced = build_args("mine.k1", ids(1, 32));
  forced.insert(forced.begin() + 1, "--force");
  ASSERT_EQ(run(forced).status, 0);
  EXPECT_EQ(read(old), bank_file_of(0, 0, singles));
}

// What --force replaced is in the catalogue's journal, and undo puts it
// back byte for byte.
TEST_F(building, a_file_replaced_with_force_is_journaled_and_undo_puts_it_back) {
  const std::string old = write("mine.k1", bytes{1, 2, 3});
  std::vector<std::string> forced = build_args("mine.k1", ids(1, 32));
  forced.insert(forced.begin() + 1, "--force");
  ASSERT_EQ(run(forced).status, 0);
  std::vector<journal_entry> entries;
  {
    auto db = open_catalogue_file(catalogue_path(), catalogue_use::read);
    entries = journal(*db).entries();
  }
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].place, fs::weakly_canonical(old).string());
  EXPECT_EQ(entries[0].was, (bytes{1, 2, 3}));
  EXPECT_EQ(entries[0].written, bank_file_of(0, 0, singles));
  const command_result undone = run_tool(context(), {"undo", "--library=" + catalogue_path()});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(read(old), (bytes{1, 2, 3}));
}

TEST_F(building, a_save_that_cannot_be_made_is_one_line_and_leaves_what_was_there) {
  fs::create_directory(dir.path() / "BANK.K1");
  const struct {
    const char* out;
    const char* line;
  } cases[] = {
      {"BANK.K1", "k1tonquill: BANK.K1: cannot be saved (Path/File Access Error)\n"},
      {"nowhere/B.K1", "k1tonquill: nowhere/B.K1: cannot be saved (Path Not Found)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = build_args(c.out, ids(1, 32));
    args.push_back("--force");
    const command_result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.line);
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "BANK.K1"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "BANK.K1"));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST_F(building, remove_drops_patches_with_their_places_and_an_unknown_id_removes_nothing) {
  const std::string before = contents();
  const command_result missing = run({"remove", "3", "999"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "k1tonquill: " + catalogue_path() + ": no patch with id 999 (nothing removed)\n");
  EXPECT_EQ(contents(), before);

  const command_result r = run({"remove", "3", "40", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 patches removed\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 62);
  EXPECT_FALSE(cat.summary(3).has_value());
  EXPECT_EQ(cat.search(patch_filter::words("single 3")).size(), 5u) << "Single 13, 23 and 30 to 32 stay";
  EXPECT_EQ(run({"remove", "x"}).status, 2);
}

TEST_F(building, ids_are_never_used_again_after_a_remove) {
  ASSERT_EQ(run({"remove", "64"}).status, 0);
  ASSERT_EQ(run({"add", write("N.K1", bank_file_of(0, 0, named_records("Newer", patch_kind::single, 900)))}).status, 0);
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_FALSE(cat.summary(64).has_value());
  EXPECT_TRUE(cat.summary(65).has_value());
}

TEST_F(building, forget_drops_a_files_places_and_only_the_patches_left_with_none) {
  std::vector<bytes> other = named_records("Other", patch_kind::single, 500);
  other[0] = singles[0];
  const std::string o = write("O.K1", bank_file_of(0, 0, other));
  ASSERT_EQ(run({"add", o}).status, 0);

  const command_result r = run({"forget", (dir.path() / "S.K1").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir.path() / "S.K1").string() + ": 32 places forgotten, 31 patches removed\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 32 + 32 + 31 - 31);
  ASSERT_TRUE(cat.summary(1).has_value()) << "Single 1 is in O.K1 too";
  EXPECT_EQ(cat.places(1), (std::vector<patch_place>{{o, "I", "A-1", now}}));

  // A file gone from the disk is forgotten by the name it had.
  fs::remove(o);
  EXPECT_EQ(run({"forget", o}).status, 0);
  const command_result again = run({"forget", o});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "k1tonquill: " + o + ": is not in the library (nothing forgotten)\n");
}

TEST_F(building, every_command_prints_its_help) {
  for (const char* command : {"add", "list", "build", "remove", "forget"}) {
    for (const char* flag : {"-h", "--help"}) {
      const command_result r = run({command, flag});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out.rfind(std::string("Usage: k1tonquill library ") + command, 0), 0u) << r.out;
    }
  }
  const command_result r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("build [--force] OUT.K1 ID..."), std::string::npos);
}

// Every name that ends at the catalogue or a file SQLite keeps beside it:
// the same name, a hard link, a symbolic link, the -wal not there yet. The
// catalogue stays as it was; another case of its name is another file.
TEST_F(building, a_bank_is_never_saved_over_the_catalogue_whatever_names_it) {
  fs::create_hard_link(catalogue_path(), dir.path() / "linked.k1");
  fs::create_symlink(catalogue_path(), dir.path() / "pointing.k1");
  const bytes before = read(catalogue_path());
  const std::string kept = contents();
  const std::vector<std::string> outs = {"library.sqlite", catalogue_path(), "linked.k1", "pointing.k1",
                                         "library.sqlite-wal"};
  for (const std::string& out : outs) {
    SCOPED_TRACE(out);
    std::vector<std::string> args = build_args(out, ids(1, 32));
    args.insert(args.begin() + 1, "--force");
    const command_result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "k1tonquill: " + out + ": is the catalogue: a bank is never saved over it\n");
    EXPECT_EQ(read(catalogue_path()), before);
  }
  // A read-only look may leave SQLite's own -wal; never a bank there.
  const bytes wal = read((dir.path() / "library.sqlite-wal").string());
  EXPECT_TRUE(wal.empty() || wal.front() != 0xF0);
  EXPECT_EQ(contents(), kept);
  // Beside it, under another name, a bank is built as ever.
  EXPECT_EQ(run(build_args("library.k1", ids(1, 32))).status, 0);
  EXPECT_EQ(run(build_args("LIBRARY.SQLITE", ids(1, 32))).status, 0);
  EXPECT_EQ(contents(), kept);
  EXPECT_EQ(read((dir.path() / "LIBRARY.SQLITE").string()).front(), 0xF0);
}

}  // namespace
}  // namespace k1::testing
