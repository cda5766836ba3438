/*
 * Checks the kit's file search, which hands out one directory entry per call. The caller passes
 * status 0 to start a search and the returned 1 to continue it, so the same variable has to be
 * carried from call to call; -1 ends the search, while -2 and -3 report failures. A found file is
 * packed into the entry string as an attribute byte, two bytes of time, two of date, four of size
 * and then the name from offset 9. The tests work in a temporary directory of the test machine and
 * read the packed fields back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>

#include "kit_fixture.h"

namespace k1::testing {
namespace {

// Nine bytes of fixed fields and twelve for a name of eight characters, a dot and three more.
constexpr size_t entry_length = 21;
constexpr size_t name_start = 9;

class find_file_test : public kit_test {
 protected:
  // Every name a search hands out, from the first call to "no more files".
  std::vector<std::string> all_names(const std::string& pattern, int16_t attributes) {
    std::vector<std::string> names;
    int16_t status = 0;
    for (;;) {
      // A long name can make the string grow, so each call gets a fresh entry of the normal
      // length.
      std::string entry(entry_length, ' ');
      kit.find_file(pattern, attributes, status, entry);
      if (status != 1) break;
      names.push_back(name_of(entry));
      // Stops a search that never reports its end. The status is then still 1, so a test that
      // expects -1 fails instead of looping.
      if (names.size() > 100) break;
    }
    last_status = status;
    return names;
  }
  static std::string name_of(const std::string& entry) {
    std::string name = entry.substr(name_start);
    // A name that fills its field has no NUL after it, and then the rest of the string is the
    // name.
    if (const auto nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    return name;
  }
  static uint32_t little_endian(const std::string& entry, size_t at, size_t bytes) {
    uint32_t v = 0;
    // The cast to uint8_t comes first because a plain char may be negative and would smear its
    // sign over the higher bytes. For example, 70000 is stored as 70 11 01 00 in hexadecimal.
    for (size_t i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(entry[at + i])) << (8 * i);
    return v;
  }
  int16_t last_status = 0;
};

TEST_F(find_file_test, patterns_match_without_regard_to_case) {
  t.dir.write("BANK1.K1", "x");
  t.dir.write("bank2.k1", "x");
  t.dir.write("Mixed.K1", "x");
  t.dir.write("notes.txt", "x");
  t.dir.write("k1", "x");
  struct pattern_case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // The expected lists are in byte order, capitals before small letters, to match the sorted
  // results. The pattern *.* also has to find k1, a name without a dot.
  const pattern_case cases[] = {
      {"*.k1", {"BANK1.K1", "Mixed.K1", "bank2.k1"}},
      {"*.K1", {"BANK1.K1", "Mixed.K1", "bank2.k1"}},
      {"bank?.k1", {"BANK1.K1", "bank2.k1"}},
      {"*.*", {"BANK1.K1", "Mixed.K1", "bank2.k1", "k1", "notes.txt"}},
      {"NOTES.TXT", {"notes.txt"}},
      {"*.syx", {}},
  };
  for (const pattern_case& c : cases) {
    std::vector<std::string> names = all_names(c.pattern, 0);
    // The order in which a directory yields its names is not fixed, so they are sorted before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.pattern;
    EXPECT_EQ(last_status, -1) << c.pattern;
  }
}

// Attribute 0 leaves SUB.K1 out although its name matches. With 16 the file is still found too, so
// the loop checks that bit 16 is set for the directory and clear for anything else.
TEST_F(find_file_test, attribute_16_takes_directories_in_as_well) {
  t.dir.write("A.K1", "x");
  std::filesystem::create_directory(t.dir.path() / "SUB.K1");
  EXPECT_EQ(all_names("*.k1", 0), std::vector<std::string>{"A.K1"});

  int16_t status = 0;
  bool saw_directory = false;
  for (;;) {
    std::string entry(entry_length, ' ');
    kit.find_file("*.k1", 16, status, entry);
    if (status != 1) break;
    if (name_of(entry) == "SUB.K1") {
      saw_directory = true;
      EXPECT_EQ(uint8_t(entry[0]), 16);
    } else {
      EXPECT_EQ(uint8_t(entry[0]) & 16, 0);
    }
  }
  EXPECT_TRUE(saw_directory);
}

TEST_F(find_file_test, the_entry_holds_attribute_time_date_and_size) {
  t.dir.write("SIZE.K1", std::vector<uint8_t>(70000, 0));
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;  // March
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  // Leaves it to mktime to work out whether daylight saving time applies, so the hour stays 13 in
  // any time zone.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  ASSERT_NE(when, std::time_t(-1));
  const auto path = t.dir.path() / "SIZE.K1";
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));

  int16_t status = 0;
  std::string entry(entry_length, ' ');
  kit.find_file("size.k1", 0, status, entry);
  ASSERT_EQ(status, 1);
  EXPECT_EQ(uint8_t(entry[0]), 32);  // an ordinary file: archive
  // The hour sits in the top five bits, then six bits of minutes and five of seconds in steps of
  // two. Second 31 is stored as 15, so the odd second is lost.
  EXPECT_EQ(little_endian(entry, 1, 2), uint32_t(13 << 11 | 45 << 5 | 31 / 2));
  // The year counts from 1980, so 2024 is stored as 44, above four bits of month and five of day.
  EXPECT_EQ(little_endian(entry, 3, 2), uint32_t((2024 - 1980) << 9 | 3 << 5 | 15));
  EXPECT_EQ(little_endian(entry, 5, 4), 70000u);
  EXPECT_EQ(name_of(entry), "SIZE.K1");
}

// The five characters of AB.K1 take offsets 9 to 13 and the NUL takes 14. The six bytes after it
// must keep what the caller had there.
TEST_F(find_file_test, a_short_name_ends_at_a_nul_and_leaves_the_rest_of_the_entry) {
  t.dir.write("AB.K1", "x");
  int16_t status = 0;
  std::string entry(entry_length, '#');
  kit.find_file("*.k1", 0, status, entry);
  ASSERT_EQ(status, 1);
  ASSERT_EQ(entry.size(), entry_length);
  EXPECT_EQ(entry.substr(9, 5), "AB.K1");
  EXPECT_EQ(entry[14], '\0');
  EXPECT_EQ(entry.substr(15), "######");
}

// Eight, one and three characters use up offsets 9 to 20, so there is no room for a NUL and the
// string must not grow to hold one.
TEST_F(find_file_test, a_twelve_character_name_fills_the_entry_exactly) {
  t.dir.write("ABCDEFGH.SYX", "x");
  int16_t status = 0;
  std::string entry(entry_length, '#');
  kit.find_file("*.syx", 0, status, entry);
  ASSERT_EQ(status, 1);
  EXPECT_EQ(entry.size(), entry_length);
  EXPECT_EQ(entry.substr(9), "ABCDEFGH.SYX");
}

TEST_F(find_file_test, a_longer_name_runs_on_whole) {
  const std::string long_name = "a_very_long_bank_name.k1";
  t.dir.write(long_name, "x");
  int16_t status = 0;
  // The name has 24 characters and needs 9 + 24 = 33 bytes, so the 30-byte entry has to grow
  // rather than cut it.
  std::string entry(30, '#');
  kit.find_file("*.k1", 0, status, entry);
  ASSERT_EQ(status, 1);
  EXPECT_EQ(entry.substr(9), long_name);
  EXPECT_EQ(entry.size(), 9 + long_name.size());
}

TEST_F(find_file_test, status_codes) {
  t.dir.write("ONE.K1", "x");
  std::string entry(entry_length, ' ');
  // One byte short of the fixed layout, which is refused with -3 just as an empty pattern is.
  std::string short_entry(entry_length - 1, ' ');
  int16_t status = 0;

  kit.find_file("", 0, status, entry);
  EXPECT_EQ(status, -3);
  status = 0;
  kit.find_file("*.k1", 0, status, short_entry);
  EXPECT_EQ(status, -3);

  status = 1;  // next without a first
  kit.find_file("*.k1", 0, status, entry);
  EXPECT_EQ(status, -1);

  status = 0;
  kit.find_file("*.k1", 0, status, entry);
  EXPECT_EQ(status, 1);
  kit.find_file("*.k1", 0, status, entry);
  EXPECT_EQ(status, -1);
  // Asking again after the end must give -1 once more and not start the search afresh.
  status = 1;
  kit.find_file("*.k1", 0, status, entry);
  EXPECT_EQ(status, -1);

  status = 0;
  kit.find_file("missing/*.k1", 0, status, entry);
  EXPECT_EQ(status, -2);

  // The hook makes file access fail with an I/O error. The caller sees the same -2 as for a
  // missing directory, not the -1 of an ordinary end.
  t.files.set_fault_hook([](const std::string&, const std::filesystem::path&) { return EIO; });
  status = 0;
  kit.find_file("*.k1", 0, status, entry);
  EXPECT_EQ(status, -2);
}

// The directory is read as the matches are asked for: a file removed
// before its turn is not handed out, and a new first search sees the
// directory as it is now.
TEST_F(find_file_test, a_file_removed_during_the_search_is_not_handed_out) {
  t.dir.write("A.K1", "x");
  t.dir.write("B.K1", "x");
  int16_t status = 0;
  std::string entry(entry_length, ' ');
  kit.find_file("*.k1", 0, status, entry);
  ASSERT_EQ(status, 1);
  const std::string first = name_of(entry);
  // Either file may come first, so the test removes whichever has not been handed out yet.
  const std::string other = first == "A.K1" ? "B.K1" : "A.K1";
  std::filesystem::remove(t.dir.path() / other);
  t.dir.write("C.K1", "x");
  for (;;) {
    kit.find_file("*.k1", 0, status, entry);
    if (status != 1) break;
    // C.K1 was added in the middle of the search and may or may not turn up in it, so nothing is
    // claimed about it until the new search below.
    EXPECT_NE(name_of(entry), other);
  }
  EXPECT_EQ(status, -1);
  std::vector<std::string> names = all_names("*.k1", 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{first, "C.K1"}));
}

// A list of names needs no more than the directory says: attribute and
// name, the rest of the entry as it was, and the name's own bytes.
TEST_F(find_file_test, the_name_search_fills_in_attribute_and_name_only) {
  t.dir.write("bank.k1", std::string(2826, 'b'));
  t.dir.write("caf\xc3\xa9.k1", "x");
  std::filesystem::create_directory(t.dir.path() / "banks.k1");
  // A link to an existing file is listed like an ordinary file, while one whose target is missing
  // is left out of the expected results.
  std::filesystem::create_symlink(t.dir.path() / "bank.k1", t.dir.path() / "link.k1");
  std::filesystem::create_symlink(t.dir.path() / "gone.k1", t.dir.path() / "broken.k1");
  std::map<std::string, std::pair<uint8_t, std::string>> found;  // name: attribute, disk name
  int16_t status = 0;
  for (;;) {
    std::string entry(entry_length, 'x');
    std::string disk_name;
    kit.find_file_name("*.k1", 16, status, entry, disk_name);
    if (status != 1) break;
    EXPECT_EQ(entry.substr(1, 8), "xxxxxxxx") << name_of(entry);
    found[name_of(entry)] = {uint8_t(entry[0]), disk_name};
    ASSERT_LT(found.size(), 10u);
  }
  EXPECT_EQ(status, -1);
  // The entry holds the accented letter as the single code page 437 byte 82, while the disk name
  // keeps the two UTF-8 bytes needed to open the file.
  const std::map<std::string, std::pair<uint8_t, std::string>> expected = {
      {"bank.k1", {0x20, "bank.k1"}},
      {"banks.k1", {0x10, "banks.k1"}},
      {"caf\x82.k1", {0x20, "caf\xc3\xa9.k1"}},
      {"link.k1", {0x20, "link.k1"}},
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace k1::testing
