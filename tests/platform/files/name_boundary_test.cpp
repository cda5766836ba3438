// The boundary of names: CP437 on the program's side, UTF-8 on the disk,
// and the bytes of a name read from the disk kept whole.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "platform/files/file_name.h"

namespace k1::testing {
namespace {

struct conversion_case {
  const char* what;
  std::string on_disk;
  std::string on_screen;  // CP437
  bool round_trip;        // the CP437 form leads back to the same bytes
};

const conversion_case conversions[] = {
    {"ASCII, controls included", "PIANO \x01\x7f.k1", "PIANO \x01\x7f.k1", true},
    {"accented letters", "café Grüße",
     "caf\x82 Gr\x81\xe1"
     "e",
     true},
    {"box drawing and Greek", "╔═╗ αΩ", "\xc9\xcd\xbb \xe0\xea", true},
    {"the no-break space at 255", "a\u00a0b",
     "a\xff"
     "b",
     true},
    {"outside CP437", "日本.k1", "??.k1", false},
    {"a glyph CP437 draws for a control byte", "☺⌂", "??", false},
    {"a lone continuation byte", "a\x80z", "a?z", false},
    {"a byte never in UTF-8", "caf\xff", "caf?", false},
    {"a sequence cut short", "ab\xc3", "ab?", false},
    {"a sequence cut short by ASCII", "\xe2\x95z", "??z", false},
    {"an overlong slash", "\xc0\xaf", "??", false},
    {"a surrogate", "\xed\xa0\x80", "???", false},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "????", false},
};

TEST(name_boundary, converts_each_character_and_marks_what_cp437_cannot_show) {
  for (const conversion_case& c : conversions) {
    EXPECT_EQ(name_on_screen(c.on_disk), c.on_screen) << c.what;
    if (c.round_trip) {
      EXPECT_EQ(name_on_disk(c.on_screen), c.on_disk) << c.what;
    }
  }
}

TEST(name_boundary, every_cp437_byte_above_ascii_goes_to_disk_and_back) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string name(1, char(b));
    const std::string disk = name_on_disk(name);
    EXPECT_NE(disk, name) << b;
    EXPECT_EQ(name_on_screen(disk), name) << b;
  }
}

TEST_F(files_test, a_cp437_name_saves_opens_and_is_found_as_utf8) {
  fs.save_replacing("caf\x82.k1", std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"café.k1"});
  EXPECT_TRUE(fs.exists("caf\x82.k1"));
  EXPECT_TRUE(fs.exists("CAF\x82.K1"));  // ASCII letters in any case, as ever
  fs.open_input(1, "CAF\x82.K1");
  EXPECT_EQ(fs.length(1), 3u);
  fs.close(1);
  fs.remove("caf\x82.k1");
  EXPECT_TRUE(names_on_disk().empty());
}

TEST_F(files_test, a_name_from_the_disk_opens_by_its_own_bytes) {
  dir.write("caf\xff.k1", std::string("bank"));
  const auto found = fs.search("*.k1", false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "caf?.k1");
  EXPECT_EQ(found[0].disk_name, "caf\xff.k1");
  fs.open_input(1, file_name::from_disk(found[0].disk_name));
  EXPECT_EQ(fs.length(1), 4u);
  fs.close(1);
  // Its CP437 text stands for another name, which is not there.
  EXPECT_EQ(dos_number_of([&] { fs.open_input(1, found[0].name); }), 53);
}

// The pattern is matched against the CP437 form: "?" is one character,
// however many bytes it has on disk.
TEST_F(files_test, a_search_matches_cp437_characters_and_gives_both_forms_of_each_name) {
  for (const char* name : {"café.k1", "cafe.k1", "caf\xff.k1", "cafés.k1", "日本.k1"})
    dir.write(name, std::string("x"));
  std::map<std::string, std::vector<std::string>> disk_names_for;
  for (const char* pattern : {"caf?.k1", "caf\x82.*", "CAF\x82*", "??.k1"}) {
    for (const dir_entry& e : fs.search(pattern, false)) disk_names_for[pattern].push_back(e.disk_name);
  }
  EXPECT_EQ(disk_names_for["caf?.k1"], (std::vector<std::string>{"caf\xff.k1", "cafe.k1", "café.k1"}));
  EXPECT_EQ(disk_names_for["caf\x82.*"], (std::vector<std::string>{"café.k1"}));
  EXPECT_EQ(disk_names_for["CAF\x82*"], (std::vector<std::string>{"café.k1", "cafés.k1"}));
  EXPECT_EQ(disk_names_for["??.k1"], (std::vector<std::string>{"日本.k1"}));
}

TEST_F(files_test, a_cp437_directory_in_a_pattern_is_found_on_disk) {
  std::filesystem::create_directory(dir.path() / "bänke");
  dir.write("bänke/piano.k1", std::string("x"));
  const auto found = fs.search("b\x84nke/*.k1", false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "piano.k1");
}

}  // namespace
}  // namespace k1::testing
