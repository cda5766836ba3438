// Saving under a name that is a symbolic link: the bank goes into the file
// the link points to, the link stays, and only links the user may trust
// are followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.h"
#include "platform/files/unfinished_saves.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> old_bank = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
const std::vector<uint8_t> new_bank = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x20, 0x55, 0xF7};
// Must be neither root nor the user running the test, since links owned by those two are followed.
// No account with this number needs to exist: lchown takes the bare number.
constexpr uid_t foreign_uid = 12345;

// The target is stored as given and need not exist. A relative one is read from the directory that
// holds the link, not from the current directory of the process.
void make_link(const fs::path& dir, const std::string& name, const std::string& target) {
  fs::create_symlink(target, dir / name);
}

// A link another user made: the sandbox runs as root, so lchown stands in.
void make_foreign(const fs::path& dir, const std::string& name) {
  // lchown changes the link itself, where chown would follow it and change the target. A failed
  // ASSERT returns from this function alone, so a test that calls it has to ask HasFatalFailure
  // before going on.
  ASSERT_EQ(::lchown((dir / name).c_str(), foreign_uid, foreign_uid), 0) << "needs root to simulate";
}

// In these tests "fs." is the fixture's file_system and "fs::" is the namespace std::filesystem: a
// name in front of "::" is looked up among namespaces and types, so the member does not hide the
// alias.
class saving_through_links : public files_test {
 protected:
  void link(const std::string& name, const std::string& target) const { make_link(dir.path(), name, target); }
  // Reads the text stored in the link without following it, which shows whether a save rewrote the
  // link.
  std::string link_text(const std::string& name) const { return fs::read_symlink(dir.path() / name).string(); }
  // Every temporary save file anywhere below the directory.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    // names_on_disk sees a single directory, while the file a link leads to may lie in another.
    // The iterator does not enter directories through links, so a loop of links cannot trap it.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (is_unfinished_save_name(e.path().filename().string())) found.push_back(e.path().string());
    }
    return found;
  }
};

TEST_F(saving_through_links, a_link_to_a_file_stays_and_the_file_gets_the_new_bank) {
  fs::create_directory(dir.path() / "banks");
  const auto real = dir.write("banks/real.k1", old_bank);
  fs::permissions(real, fs::perms(0640));
  link("PIANO.K1", "banks/real.k1");

  fs.save_replacing("piano.k1", new_bank);

  EXPECT_TRUE(fs::is_symlink(dir.path() / "PIANO.K1"));
  EXPECT_EQ(link_text("PIANO.K1"), "banks/real.k1");
  EXPECT_EQ(dir.read("banks/real.k1"), new_bank);
  // status() on the real path shows that the mode of the file behind the link is kept, as it is
  // for a file saved directly.
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
  EXPECT_EQ(names_on_disk("banks"), std::vector<std::string>{"real.k1"});
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"PIANO.K1", "banks"}));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(saving_through_links, a_chain_of_links_is_followed_to_its_end_each_from_its_own_directory) {
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "b");
  dir.write("b/real.k1", old_bank);
  link("PIANO.K1", "a/hop");
  link("a/hop", (dir.path() / "a/hop2").string());  // absolute
  link("a/hop2", "../b/real.k1");                   // relative to a/

  fs.save_replacing("PIANO.K1", new_bank);

  EXPECT_EQ(dir.read("b/real.k1"), new_bank);
  EXPECT_EQ(link_text("PIANO.K1"), "a/hop");
  EXPECT_EQ(link_text("a/hop"), (dir.path() / "a/hop2").string());
  EXPECT_EQ(link_text("a/hop2"), "../b/real.k1");
  EXPECT_TRUE(leftovers().empty());
}

// The missing file is created where the link points, and the link is not replaced by a file. With
// the directory missing as well, the save fails with 76 (see the refused links below).
TEST_F(saving_through_links, a_dangling_link_creates_its_file_when_the_directory_is_there) {
  fs::create_directory(dir.path() / "banks");
  link("NEW.K1", "banks/new.k1");
  fs.save_replacing("NEW.K1", new_bank);
  EXPECT_EQ(link_text("NEW.K1"), "banks/new.k1");
  EXPECT_EQ(dir.read("banks/new.k1"), new_bank);
  EXPECT_TRUE(leftovers().empty());
}

struct refused_link_case {
  const char* what;
  // A plain function pointer, so the lambdas below capture nothing and get the directory as their
  // argument.
  void (*set_up)(const fs::path& dir);  // leaves a link named BANK.K1
  int number;
  friend std::ostream& operator<<(std::ostream& out, const refused_link_case& c) { return out << c.what; }
};

class refused_link : public saving_through_links, public ::testing::WithParamInterface<refused_link_case> {};

TEST_P(refused_link, fails_and_changes_nothing) {
  // Written before set_up runs, because some cases link to this file or change its mode.
  dir.write("other.k1", old_bank);
  GetParam().set_up(dir.path());
  // An ASSERT that fails inside set_up ends set_up but not this test; without this check the save
  // would run on a half-made case.
  if (HasFatalFailure()) return;
  const auto before = names_on_disk();
  const std::string link_before = link_text("BANK.K1");

  EXPECT_EQ(dos_number_of([&] { fs.save_replacing("bank.k1", new_bank); }), GetParam().number);

  EXPECT_EQ(names_on_disk(), before);
  EXPECT_EQ(link_text("BANK.K1"), link_before);
  EXPECT_EQ(dir.read("other.k1"), old_bank);
  EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    cases, refused_link,
    ::testing::Values(refused_link_case{"dangling, its directory missing",
                                        [](const fs::path& d) { make_link(d, "BANK.K1", "nodir/new.k1"); }, 76},
                      refused_link_case{"to a directory",
                                        [](const fs::path& d) {
                                          fs::create_directory(d / "sounds");
                                          make_link(d, "BANK.K1", "sounds");
                                        },
                                        75},
                      refused_link_case{"to a FIFO",
                                        [](const fs::path& d) {
                                          ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
                                          make_link(d, "BANK.K1", "pipe");
                                        },
                                        75},
                      refused_link_case{"to a device", [](const fs::path& d) { make_link(d, "BANK.K1", "/dev/null"); },
                                        75},
                      refused_link_case{"in a loop",
                                        [](const fs::path& d) {
                                          make_link(d, "BANK.K1", "loop.k1");
                                          make_link(d, "loop.k1", "BANK.K1");
                                        },
                                        75},
                      refused_link_case{"owned by another user",
                                        [](const fs::path& d) {
                                          make_link(d, "BANK.K1", "other.k1");
                                          make_foreign(d, "BANK.K1");
                                        },
                                        70},
                      refused_link_case{"leading to a link owned by another user",
                                        [](const fs::path& d) {
                                          make_link(d, "BANK.K1", "hop");
                                          make_link(d, "hop", "other.k1");
                                          make_foreign(d, "hop");
                                        },
                                        70},
                      refused_link_case{"to a read-only file",
                                        [](const fs::path& d) {
                                          fs::permissions(d / "other.k1", fs::perms(0444));
                                          make_link(d, "BANK.K1", "other.k1");
                                        },
                                        70}));

TEST_F(saving_through_links, a_link_owned_by_root_is_followed) {
  dir.write("real.k1", old_bank);
  link("BANK.K1", "real.k1");
  if (::geteuid() == 0)
    ASSERT_EQ(::lchown((dir.path() / "BANK.K1").c_str(), 0, 0), 0);
  else if (::lchown((dir.path() / "BANK.K1").c_str(), 0, 0) != 0)
    GTEST_SKIP() << "cannot give a link to root";
  fs.save_replacing("BANK.K1", new_bank);
  EXPECT_EQ(dir.read("real.k1"), new_bank);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "BANK.K1"));
}

TEST_F(saving_through_links, the_listing_file_removes_a_link_of_its_name_and_never_follows_it) {
  dir.write("victim.txt", std::string("precious"));
  link("K1FILES.$$$", "victim.txt");
  fs.write_directory_listing("*.*", "K1FILES.$$$");
  // Both checks are needed: is_regular_file follows links, so it would also be true for a link
  // that still led to victim.txt.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "K1FILES.$$$"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "K1FILES.$$$"));
  EXPECT_EQ(text_of("victim.txt"), "precious");
}

}  // namespace
}  // namespace k1::testing
