#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <random>

#include "files_fixture.h"

namespace k1::testing {
namespace {

constexpr const char* listing_file = "K1FILES.$$$";

class directory_listing_writer : public files_test {
 protected:
  // The listing as the program reads it: text lines through file 1.
  std::vector<std::string> listing(const std::string& filespec) {
    // The listing has to be complete before it is opened for reading, and number 1 is closed again
    // at the end because several tests call this more than once.
    fs.write_directory_listing(filespec, listing_file);
    fs.open_text(1, listing_file);
    std::vector<std::string> lines;
    while (!fs.at_end(1)) lines.push_back(fs.read_line(1));
    fs.close(1);
    return lines;
  }
  static std::vector<std::string> entries_of(const std::vector<std::string>& lines) {
    // Skips the heading: volume, serial number, directory and a blank line. With four lines or
    // fewer the result is empty, which also keeps the iterator from running past the end.
    return lines.size() > 4 ? std::vector<std::string>(lines.begin() + 4, lines.end()) : std::vector<std::string>{};
  }
  static bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : entries_of(lines)) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test that does not scan the rest of the line.
      if (l.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // Sets a file's time to a local date and time.
  static void touch_at(const std::filesystem::path& p, int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    // `tm` counts years from 1900 and months from 0: December 2026 is stored as 126 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving applies on that date; a fixed
    // 0 would shift summer times by an hour.
    tm.tm_isdst = -1;
    const timespec t{std::mktime(&tm), 0};
    // Access time first, then modification time; both get the same value.
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
};

// Sparse files: a total of ten digits takes no disk.
TEST_F(directory_listing_writer, a_total_of_gigabytes_stays_apart_from_the_file_count) {
  for (const char* name : {"BIG1.K1", "BIG2.K1"}) {
    const int fd = ::open((dir.path() / name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Growing an empty file this way leaves a hole instead of data. Two files of 700,000,000 bytes
    // add up to 1,400,000,000.
    ASSERT_EQ(::ftruncate(fd, off_t(700'000'000)), 0);
    ::close(fd);
  }
  const auto entries = entries_of(listing("*.K1"));
  ASSERT_GE(entries.size(), 2u);
  // Ten digits are one more than the nine places sizes are right-aligned in, so the field grows to
  // the right and the blank after "File(s)" must survive. The count is 2 because "*.K1" does not
  // match the listing file itself.
  EXPECT_EQ(entries[entries.size() - 2], "        2 File(s) 1400000000 bytes");
}

TEST_F(directory_listing_writer, is_laid_out_as_dos_lists_a_directory) {
  touch_at(dir.write("PIANO.K1", std::vector<uint8_t>(2826, 0)), 2026, 12, 23, 10, 56);
  touch_at(dir.write("strings.k1", std::vector<uint8_t>(3, 0)), 2027, 1, 2, 21, 5);
  touch_at(dir.write("averyveryverylongname.k1", std::vector<uint8_t>(7, 0)), 2026, 12, 23, 0, 1);
  std::filesystem::create_directory(dir.path() / "BANKS");
  // Set after the directory is made, since creating it stamps it with the current time. Noon must
  // come out as 12:00p, just as one minute past midnight above comes out as 12:01a.
  touch_at(dir.path() / "BANKS", 2026, 12, 24, 12, 0);

  const auto lines = listing("");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind(" Volume in drive C", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(" Volume Serial Number is ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].substr(0, 15), " Directory of  ");
  EXPECT_EQ(lines[2].substr(15), dir.path().string());
  EXPECT_EQ(lines[3], "");

  const auto entries = entries_of(lines);
  // A name that fits eight characters and an extension of three is split into padded columns; the
  // longer one is written whole with its dot, which pushes its size to the right.
  const std::vector<std::string> expected_entries = {
      "BANKS        <DIR>     12-24-26  12:00p",
      "PIANO    K1       2826 12-23-26  10:56a",
      "strings  k1          3 01-02-27   9:05p",
      "averyveryverylongname.k1          7 12-23-26  12:01a",
  };
  // Only the presence of each line is checked here, not its place in the listing.
  for (const auto& e : expected_entries) {
    EXPECT_NE(std::find(entries.begin(), entries.end(), e), entries.end()) << "missing: " << e;
  }
  // Its own entry is there, with the summary, which begins with blanks.
  EXPECT_TRUE(has_line_starting(lines, "K1FILES  $$$"));
  ASSERT_GE(entries.size(), 2u);
  // The four files are the three written above and the listing itself, while BANKS is not counted.
  // 2826 + 3 + 7 is 2836, so the listing's own entry adds 0 bytes.
  EXPECT_EQ(entries[entries.size() - 2], "        4 File(s)      2836 bytes");
  EXPECT_EQ(entries.back().rfind("                 ", 0), 0u);
  EXPECT_NE(entries.back().find(" bytes free"), std::string::npos);
}

TEST_F(directory_listing_writer, lists_subdirectories_with_their_dot_entries) {
  dir.write("Banks/one.k1", std::string("x"));
  // A directory named without a pattern lists its contents, and the heading shows the name as it
  // is on disk, "Banks", not as typed.
  const auto lines = listing("banks");
  EXPECT_EQ(lines[2].substr(15), (dir.path() / "Banks").string());
  EXPECT_TRUE(has_line_starting(lines, ".            <DIR>"));
  EXPECT_TRUE(has_line_starting(lines, "..           <DIR>"));
  EXPECT_TRUE(has_line_starting(lines, "one      k1 "));
}

struct filespec_case {
  std::string filespec;   // "<abs>" stands for the temporary directory
  // Empty means the temporary directory itself; the heading is checked against this even where the
  // path does not exist.
  std::string directory;  // relative to the temporary directory
  std::vector<std::string> listed;
  std::vector<std::string> not_listed;
  friend std::ostream& operator<<(std::ostream& out, const filespec_case& c) { return out << '"' << c.filespec << '"'; }
};

class listing_filespec : public directory_listing_writer, public ::testing::WithParamInterface<filespec_case> {};

TEST_P(listing_filespec, lists_the_matching_entries_of_its_directory) {
  dir.write("work/PIANO.K1", std::string("x"));
  dir.write("work/notes.txt", std::string("x"));
  dir.write("work/readme", std::string("x"));
  dir.write("banks/Other.K1", std::string("x"));
  dir.write("banks/a.syx", std::string("x"));
  // Rooted one level down, so that filespecs with ".." have a parent and the sibling "banks" to
  // reach.
  file_system work(dir.path() / "work");
  std::string typed = GetParam().filespec;
  // The temporary path is not known when the cases are built, so the marker is replaced here; 5 is
  // the length of "<abs>".
  if (typed.rfind("<abs>", 0) == 0) typed = dir.path().string() + typed.substr(5);
  work.write_directory_listing(typed, listing_file);
  work.open_text(1, listing_file);
  std::vector<std::string> lines;
  while (!work.at_end(1)) lines.push_back(work.read_line(1));
  work.close(1);

  // Four heading lines and at least one entry or message, which makes the access to `lines[2]`
  // below valid.
  ASSERT_GE(lines.size(), 5u);
  std::string listed_dir = (dir.path() / GetParam().directory).lexically_normal().string();
  // Joining an empty directory leaves a trailing slash that lexically_normal keeps, whereas the
  // heading has none.
  if (listed_dir.back() == '/') listed_dir.pop_back();
  EXPECT_EQ(lines[2].substr(15), listed_dir);
  for (const auto& start : GetParam().listed) EXPECT_TRUE(has_line_starting(lines, start)) << start;
  for (const auto& start : GetParam().not_listed) EXPECT_FALSE(has_line_starting(lines, start)) << start;
}

INSTANTIATE_TEST_SUITE_P(
    cases, listing_filespec,
    ::testing::Values(filespec_case{"", "work", {"PIANO    K1", "notes    txt", "readme  "}, {"Other"}},
                      filespec_case{"  ", "work", {"PIANO    K1", "readme  "}, {}},
                      filespec_case{"*.*", "work", {"PIANO    K1", "notes    txt", "readme  "}, {}},
                      filespec_case{"*.k1", "work", {"PIANO    K1"}, {"notes", "readme"}},
                      filespec_case{"piano", "work", {"PIANO    K1"}, {"notes", "readme"}},
                      filespec_case{"README", "work", {"readme  "}, {"PIANO"}},
                      filespec_case{"?????.K?", "work", {"PIANO    K1"}, {"notes", "readme"}},
                      filespec_case{"../BANKS/*.k1", "banks", {"Other    K1"}, {"a        syx", "PIANO"}},
                      filespec_case{"../banks", "banks", {"Other    K1", "a        syx"}, {"PIANO"}},
                      filespec_case{"../banks/", "banks", {"Other    K1", "a        syx"}, {}},
                      filespec_case{"<abs>/banks/*.SYX", "banks", {"a        syx"}, {"Other"}},
                      filespec_case{"..", "", {"banks  ", "work  "}, {}},
                      filespec_case{"*.xyz", "work", {"File Not Found"}, {"PIANO"}},
                      filespec_case{"nodir/*.k1", "work/nodir", {"Path Not Found"}, {"PIANO"}},
                      filespec_case{"readme/*.*", "work/readme", {"Path Not Found"}, {}}));

TEST_F(directory_listing_writer, reports_an_empty_result_in_one_line) {
  for (const std::string typed : {"*.xyz", "missing/*.k1"}) {
    const auto lines = listing(typed);
    // Four heading lines and the message: without a match no summary follows.
    ASSERT_EQ(lines.size(), 5u) << typed;
    EXPECT_TRUE(lines[4] == "File Not Found" || lines[4] == "Path Not Found") << lines[4];
  }
}

TEST_F(directory_listing_writer, takes_every_character_of_the_filespec_as_data) {
  dir.write("x", std::string("precious"));
  dir.write("a|b", std::string("pipe in the name"));
  const auto before = names_on_disk();
  for (const std::string typed : {"*.k1; rm -rf x", "$(touch y)", "`touch z`", "a|b", "x && touch w", "> out.txt",
                                  "x; cat /etc/passwd > leak", "*.k1\n touch n", "%s%s%n"}) {
    const auto lines = listing(typed);
    ASSERT_GE(lines.size(), 5u) << typed;
    if (typed == "a|b") {
      EXPECT_TRUE(has_line_starting(lines, "a|b ")) << typed;
    } else {
      EXPECT_EQ(lines.size(), 5u) << typed;  // matches nothing
    }
    auto after = names_on_disk();
    after.erase(std::remove(after.begin(), after.end(), listing_file), after.end());
    EXPECT_EQ(after, before) << typed;
  }
  EXPECT_EQ(text_of("x"), "precious");
}

TEST_F(directory_listing_writer, replaces_a_link_planted_under_its_name_without_writing_through_it) {
  dir.write("victim.txt", std::string("keep"));
  std::filesystem::create_symlink(dir.path() / "victim.txt", dir.path() / listing_file);
  const auto lines = listing("");
  EXPECT_EQ(text_of("victim.txt"), "keep");
  // The listing takes the place of the link itself, so a regular file now has the name and the
  // link's target keeps its text.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / listing_file));
  EXPECT_EQ(lines[2].substr(15), dir.path().string());

  // Second round, with a link whose target does not exist. The first listing has to go first,
  // because create_symlink fails on a name already in use. Opening the name for creation through
  // the link would make the target, which is what the last check looks for.
  std::filesystem::remove(dir.path() / listing_file);
  std::filesystem::create_symlink(dir.path() / "made-through-link", dir.path() / listing_file);
  listing("");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made-through-link"));
}

TEST_F(directory_listing_writer, replaces_an_earlier_listing) {
  // Far longer than the new listing: if the old bytes were not dropped, their tail would show up
  // as an extra line after the message.
  dir.write(listing_file, std::string(100000, 'z'));
  const auto lines = listing("*.none");
  EXPECT_EQ(lines.size(), 5u);
}

TEST_F(directory_listing_writer, shows_control_bytes_in_names_as_question_marks) {
  dir.write(std::string("bad\x01name\x7f.k1"), std::string("x"));
  dir.write("two\nlines.k1", std::string("x"));
  dir.write("tab\there.k1", std::string("x"));
  const auto lines = listing("*.k1");
  EXPECT_TRUE(has_line_starting(lines, "bad?name?.k1 "));
  EXPECT_TRUE(has_line_starting(lines, "two?lines.k1 "));
  // "tab?here" is exactly eight characters and so goes into columns without its dot, while
  // "bad?name?" and "two?lines" have nine and are written whole.
  EXPECT_TRUE(has_line_starting(lines, "tab?here k1 "));
  for (const auto& l : lines) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative and
    // count as a control byte.
    for (const char c : l) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << l;
  }
}

// The listing is CP437 text: names in their CP437 form, their fields
// padded by characters, and "?" for what CP437 cannot show.
TEST_F(directory_listing_writer, lists_names_in_cp437_padded_by_characters) {
  dir.write("café.k1", std::string("x"));
  dir.write("日本語テキスト.k1", std::string("x"));
  dir.write("caf\xff.k1", std::string("x"));
  dir.write("ünïcödé_länger_name.k1", std::string("x"));
  const auto lines = listing("*.k1");
  const std::string to_size(9, ' ');  // a blank, then the size right-aligned in 9
  EXPECT_TRUE(has_line_starting(lines, "caf\x82     k1 " + to_size + "1 "));
  EXPECT_TRUE(has_line_starting(lines, "caf?     k1 " + to_size + "1 "));
  EXPECT_TRUE(has_line_starting(lines, "???????  k1 " + to_size + "1 "));
  EXPECT_TRUE(has_line_starting(lines, std::string("\x81"
                                                   "n"
                                                   "\x8b"
                                                   "c"
                                                   "\x94"
                                                   "d"
                                                   "\x82"
                                                   "_l"
                                                   "\x84"
                                                   "nger_name.k1 ") +
                                           to_size + "1 "));
}

TEST_F(directory_listing_writer, never_shows_the_temporary_file_of_a_save) {
  dir.write(".PIANO.K1.k1save-abc123", std::string("half a bank"));
  // Nor the program's other hidden files: the lock of a change, its
  // record, a temporary file named with the time it was made.
  dir.write(".PIANO.K1.k1save-1767312345-abc123", std::string("half a bank"));
  dir.write(".PIANO.K1.k1lock", std::string());
  dir.write(".PIANO.K1.k1change", std::string("k1tonquill change 1\n"));
  const auto lines = listing("*.*");
  for (const auto& l : lines) {
    EXPECT_EQ(l.find("k1save"), std::string::npos) << l;
    EXPECT_EQ(l.find("k1lock"), std::string::npos) << l;
    EXPECT_EQ(l.find("k1chan"), std::string::npos) << l;
  }
  for (const dir_entry& e : fs.search("*.*", true)) EXPECT_FALSE(e.disk_name.starts_with(".PIANO.K1.")) << e.disk_name;
}

TEST_F(directory_listing_writer, lists_five_thousand_entries) {
  for (int i = 0; i < 5000; ++i) {
    char name[16];
    // The zeros in front make byte order agree with number order, so F0000 must be the first entry
    // and F4999 the last.
    std::snprintf(name, sizeof name, "F%04d.K1", i);
    dir.write(name, std::string("x"));
  }
  const auto lines = listing("*.k1");
  // Heading, entries, summary: entries fill indexes 4 to 5003, the totals stand at 5004 and the
  // free space at 5005.
  ASSERT_EQ(lines.size(), 4u + 5000u + 2u);
  EXPECT_EQ(lines[4].substr(0, 12), "F0000    K1 ");
  EXPECT_EQ(lines[5003].substr(0, 12), "F4999    K1 ");
  EXPECT_EQ(lines[5004], "     5000 File(s)      5000 bytes");
}

// A listing for a reader that keeps few lines: the lowest of them in byte
// order, exactly those the whole listing would have had, and the count of
// the rest. What the reader drops is written and not counted; the summary
// counts the files and, with lines left out, sums no sizes.
TEST_F(directory_listing_writer, a_limited_listing_writes_the_lowest_lines_and_counts_the_rest) {
  std::mt19937 random(17);
  const std::string letters = "AB_.-9 a";
  for (int i = 0; i < 300; ++i) {
    std::string name;
    const size_t length = 1 + random() % 14;
    for (size_t k = 0; k < length; ++k) name += letters[random() % letters.size()];
    if (name == "." || name == "..") continue;
    if (!std::filesystem::exists(dir.path() / name)) dir.write(name, std::string(random() % 5000, 'x'));
  }
  std::filesystem::create_directory(dir.path() / "SUBDIR");
  const auto whole = entries_of(listing("*.*"));
  const auto is_dropped = [](const std::string& l) { return l.starts_with("K1FILES") || l.starts_with("."); };
  std::vector<std::string> counted;
  for (size_t i = 0; i + 2 < whole.size(); ++i) {
    if (!is_dropped(whole[i])) counted.push_back(whole[i]);
  }
  std::sort(counted.begin(), counted.end());
  ASSERT_GT(counted.size(), 100u);

  const size_t left_out = fs.write_directory_listing("*.*", listing_file, listing_limit{40, {"K1FILES", "."}});
  EXPECT_EQ(left_out, counted.size() - 40);
  fs.open_text(1, listing_file);
  std::vector<std::string> lines;
  while (!fs.at_end(1)) lines.push_back(fs.read_line(1));
  fs.close(1);
  const auto entries = entries_of(lines);
  ASSERT_GE(entries.size(), 42u);
  std::vector<std::string> kept, dropped;
  for (size_t i = 0; i + 2 < entries.size(); ++i) (is_dropped(entries[i]) ? dropped : kept).push_back(entries[i]);
  EXPECT_EQ(kept, std::vector<std::string>(counted.begin(), counted.begin() + 40));
  EXPECT_TRUE(
      std::any_of(dropped.begin(), dropped.end(), [](const std::string& l) { return l.starts_with("K1FILES  $$$"); }));
  EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(),
                          [](const std::string& l) { return l.starts_with(".            <DIR>"); }));
  const std::string whole_summary = whole[whole.size() - 2];
  EXPECT_EQ(entries[entries.size() - 2], whole_summary.substr(0, whole_summary.find(" File(s)") + 8));
  EXPECT_NE(entries.back().find(" bytes free"), std::string::npos);
}

// Where one name field is the beginning of another, the sizes after them
// decide the order of the lines, as they do in the whole listing.
TEST_F(directory_listing_writer, names_that_leave_the_order_open_are_ordered_by_their_whole_lines) {
  dir.write("AB.K1", std::string(22, 'x'));          // "AB       K1 " then "       22"
  dir.write("AB       K1", std::string(1111, 'x'));  // the same field, then "     1111"
  dir.write("B.K1", std::string(1, 'x'));
  std::filesystem::resize_file(dir.write("ABCDEFGHIJKLM", std::string()),
                               123456789);              // "ABCDEFGHIJKLM " then "123456789"
  dir.write("ABCDEFGHIJKLM   9", std::string(1, 'x'));  // the longer field sorts first
  for (size_t most = 1; most <= 5; ++most) {
    auto whole = entries_of(listing("*.*"));
    whole.resize(whole.size() - 2);
    whole.erase(std::remove_if(whole.begin(), whole.end(),
                               [](const std::string& l) { return l.starts_with("K1FILES") || l.starts_with("."); }),
                whole.end());
    std::sort(whole.begin(), whole.end());
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(fs.write_directory_listing("*.*", listing_file, listing_limit{most, {"K1FILES"}}), 5 - most);
    fs.open_text(1, listing_file);
    std::vector<std::string> lines;
    while (!fs.at_end(1)) lines.push_back(fs.read_line(1));
    fs.close(1);
    auto kept = entries_of(lines);
    kept.resize(kept.size() - 2);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const std::string& l) { return l.starts_with("K1FILES") || l.starts_with("."); }),
               kept.end());
    EXPECT_EQ(kept, std::vector<std::string>(whole.begin(), whole.begin() + std::ptrdiff_t(most))) << most;
  }
}

}  // namespace
}  // namespace k1::testing
