// receive --library: the bank saved goes into the patch library as
// `library add` takes it; and `library` itself through the command table.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "cli_fixture.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

struct receive_library : testing::cli_fixture {
  std::string catalogue_file() const { return (dir.path() / "patches.sqlite").string(); }
};

TEST_F(receive_library, the_bank_saved_is_added_with_its_places) {
  const testing::command_result r =
      run({"receive", "all-external", "card.k1", "--library=" + catalogue_file(), "--emulate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 file read (0 unchanged): 96 patches, 96 new\n");
  EXPECT_EQ(read("card.k1"), testing::factory_all_data_file(1));
  catalogue cat(open_catalogue_file(catalogue_file(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 96);
  // The places name the file saved, by its canonical path.
  const std::string saved = std::filesystem::canonical(dir.path() / "card.k1").string();
  for (const patch_id id : cat.search(patch_filter::words(""))) {
    for (const patch_place& p : cat.places(id)) EXPECT_EQ(p.path, saved);
  }
  // The same bank again, into the same file: nothing new.
  const testing::command_result again =
      run({"receive", "all-external", "card.k1", "--force", "--library=" + catalogue_file(), "--emulate"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "1 file read (1 unchanged): 96 patches, 0 new\n");
}

// A fetched patch is placed at its slot of the K1; a second fetch keeps
// the first's place. Without OUT.syx, --library is needed.
TEST_F(receive_library, a_fetched_patch_is_added_at_its_slot_of_the_k1) {
  const testing::command_result r = run({"fetch", "I:A-2", "--library=" + catalogue_file(), "--emulate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 file read (0 unchanged): 1 patches, 1 new\n");
  const testing::command_result multi =
      run({"fetch", "ME:D-8", "one.syx", "--library=" + catalogue_file(), "--emulate"});
  ASSERT_EQ(multi.status, 0) << multi.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "one.syx"));
  catalogue cat(open_catalogue_file(catalogue_file(), catalogue_use::read));
  ASSERT_EQ(cat.patch_count(), 2);
  const std::vector<uint8_t> single_bank = testing::factory_bank_file(0, 0x00);
  EXPECT_EQ(cat.record(1), std::vector<uint8_t>(single_bank.begin() + 8 + 88, single_bank.begin() + 8 + 2 * 88));
  EXPECT_EQ(cat.places(1).at(0).path, "(K1)");
  EXPECT_EQ(cat.places(1).at(0).bank + ":" + cat.places(1).at(0).slot, "I:A-2");
  EXPECT_EQ(cat.places(2).at(0).bank + ":" + cat.places(2).at(0).slot, "ME:D-8");
  EXPECT_EQ(run({"fetch", "I:A-1", "--emulate"}).status, 2);
  const testing::command_result forgotten = run({"library", "--library=" + catalogue_file(), "forget", "(K1)"});
  EXPECT_EQ(forgotten.out, "(K1): 2 places forgotten, 2 patches removed\n") << forgotten.err;
}

// A bare --library is the default catalogue; the word after it stays FILE.
TEST_F(receive_library, a_bare_library_option_adds_to_the_default_catalogue) {
  const char* kept = getenv("XDG_DATA_HOME");
  const std::string was = kept != nullptr ? kept : "";
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const testing::command_result r = run({"receive", "multi", "--library", "multi.k1", "--emulate"});
  if (kept != nullptr) {
    setenv("XDG_DATA_HOME", was.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("multi.k1"), testing::factory_bank_file(0, 0x40));
  const std::string default_catalogue = (dir.path() / "data" / "k1tonquill" / "library.sqlite").string();
  ASSERT_TRUE(std::filesystem::exists(default_catalogue));
  catalogue cat(open_catalogue_file(default_catalogue, catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 32);
}

// The bank is saved all the same; the library's own line says why it
// could not take it, and the status is 1.
TEST_F(receive_library, a_catalogue_that_is_refused_fails_the_run_after_the_save) {
  write("foreign.sqlite", std::vector<uint8_t>{'n', 'o', 't', ' ', 's', 'q', 'l'});
  const std::string foreign = (dir.path() / "foreign.sqlite").string();
  const testing::command_result r = run({"receive", "single-i", "i.k1", "--library=" + foreign, "--emulate"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("k1tonquill: " + foreign + ": ", 0), 0u) << r.err;
  EXPECT_EQ(read("i.k1"), testing::factory_bank_file(0, 0x20));
  EXPECT_EQ(read("foreign.sqlite"), (std::vector<uint8_t>{'n', 'o', 't', ' ', 's', 'q', 'l'}));
}

// The bank FILE is never the catalogue it is to go into, whatever names
// it: the refusal comes before the K1 is asked, and the catalogue stays.
TEST_F(receive_library, a_bank_is_never_saved_over_the_catalogue_it_goes_into) {
  ASSERT_EQ(run({"receive", "multi", "m.k1", "--library=" + catalogue_file(), "--emulate"}).status, 0);
  std::filesystem::create_hard_link(catalogue_file(), dir.path() / "linked.k1");
  const std::vector<uint8_t> before = read("patches.sqlite");
  const std::vector<std::string> names = {"patches.sqlite", catalogue_file(), "linked.k1"};
  for (const std::string& file : names) {
    SCOPED_TRACE(file);
    const testing::command_result r =
        run({"receive", "single-i", file, "--force", "--library=" + catalogue_file(), "--emulate"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "k1tonquill: " + file + ": is the catalogue: a bank is never saved over it\n");
    EXPECT_EQ(read("patches.sqlite"), before);
  }
}

TEST_F(receive_library, library_runs_from_the_command_table_with_its_own_words) {
  write("a.k1", testing::factory_bank_file(0, 0x00));
  const std::string a = (dir.path() / "a.k1").string();
  const testing::command_result added = run({"library", "--library", catalogue_file(), "add", a});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "1 file read (0 unchanged): 32 patches, 32 new\n");
  const testing::command_result listed = run({"library", "list", "--library", catalogue_file(), "--search", "warm"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Warm Pad"), std::string::npos) << listed.out;
  const testing::command_result help = run({"library", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: k1tonquill library ", 0), 0u);
  const testing::command_result unknown = run({"library", "--library", catalogue_file(), "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  // Without the full screen around it there is no browser.
  const testing::command_result browser = run({"library", "--library", catalogue_file()});
  EXPECT_EQ(browser.status, 1);
  EXPECT_EQ(browser.err, "k1tonquill: library: the browser needs the full-screen program\n");
}

}  // namespace
}  // namespace k1
