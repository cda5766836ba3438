// The record a change of two files leaves beside them is read back as
// untrusted input: only the exact form the program writes is taken, and
// a crafted one never moves or removes anything but the two named banks'
// own hidden files.
#include "platform/files/change_record.h"

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "platform/files/unfinished_saves.h"

namespace k1::testing {
namespace {

change_record sample() {
  change_record r;
  r.made = 1767312345;
  r.banks[0] = {"/home/u/a.k1", ".a.k1.k1save-1767312345-abc123", 1234, 0x0123456789abcdefULL,
                ".a.k1.k1save-1767312345-def456"};
  r.banks[1] = {"/home/u/sub/b.k1", ".b.k1.k1save-1767312345-zz9zz9", 7, 0xfedcba9876543210ULL, ""};
  return r;
}

TEST(change_record_format, reads_back_what_it_writes_and_nothing_else) {
  const std::string text = format_change_record(sample());
  EXPECT_EQ(text,
            "k1tonquill change 1\n"
            "made 1767312345\n"
            "bank /home/u/a.k1\n"
            "new .a.k1.k1save-1767312345-abc123 1234 0123456789abcdef\n"
            "old .a.k1.k1save-1767312345-def456\n"
            "bank /home/u/sub/b.k1\n"
            "new .b.k1.k1save-1767312345-zz9zz9 7 fedcba9876543210\n"
            "old -\n"
            "end\n");
  const std::optional<change_record> back = parse_change_record(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(format_change_record(*back), text);

  const auto with = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  for (const std::string& bad : {
           with("change 1", "change 2"),
           with("end\n", "end"),
           with("end\n", "end\nmore\n"),
           text + "\n",
           with("\n", "\r\n"),
           with("made 1767312345", "made 01767312345"),
           with("made 1767312345", "made -5"),
           with("/home/u/a.k1", "home/u/a.k1"),
           with("/home/u/a.k1", "/home/u/../etc/a.k1"),
           with("/home/u/a.k1", "/home/u/a.k1/"),
           with(".a.k1.k1save-1767312345-abc123", ".b.k1.k1save-1767312345-abc123"),
           with(".a.k1.k1save-1767312345-abc123", "a.k1"),
           with(".a.k1.k1save-1767312345-abc123", "../.a.k1.k1save-1767312345-abc123"),
           with(".a.k1.k1save-1767312345-def456", "/etc/passwd"),
           with(".a.k1.k1save-1767312345-def456", ".a.k1.k1save-1767312345-abc123"),
           with(" 1234 ", " 01234 "),
           with("0123456789abcdef", "0123456789ABCDEF"),
           with("0123456789abcdef", "0123456789abcde"),
           with("/home/u/sub/b.k1", "/home/u/a.k1"),
           with("old -", "old"),
           with("bank /home/u/sub/b.k1", "bank  /home/u/sub/b.k1"),
           std::string(longest_change_record + 1, 'x'),
       }) {
    EXPECT_FALSE(parse_change_record(bad)) << bad;
  }
}

struct crafted_records : files_test {
  std::vector<std::string> notices;
  crafted_records() {
    fs.set_notice([this](const std::string& line) { notices.push_back(line); });
    std::filesystem::create_directory(dir.path() / "other");
    dir.write("a.k1", std::string("bank a"));
    dir.write("other/victim.k1", std::string("the victim"));
    dir.write("other/.victim.k1.k1save-1-abcdef", std::string("planted"));
    dir.write("keep.k1", std::string("keep"));
  }
  void open_a() {
    fs.open_input(1, "a.k1");
    fs.close(1);
  }
};

TEST_F(crafted_records, one_that_is_not_of_this_program_is_named_and_left_alone) {
  const std::string a = (dir.path() / "a.k1").string();
  const std::string victim = (dir.path() / "other/victim.k1").string();
  const std::string hash = "0000000000000000";
  for (const std::string& text : {
           std::string("k1tonquill change 1\nmade 1\nbank ") + victim + "\nnew ../keep.k1 4 " + hash + "\nold -\n",
           // Names two other banks: not the record of the file it lies beside.
           "k1tonquill change 1\nmade 1\nbank " + (dir.path() / "keep.k1").string() +
               "\nnew .keep.k1.k1save-1-abcdef 4 " + hash + "\nold -\nbank " + victim +
               "\nnew .victim.k1.k1save-1-abcdef 7 " + hash + "\nold -\nend\n",
       }) {
    notices.clear();
    dir.write(".a.k1.k1change", text);
    open_a();
    ASSERT_EQ(notices.size(), 1u) << text;
    EXPECT_NE(notices[0].find("not a change record of this program; left as it is"), std::string::npos);
    EXPECT_EQ(text_of("a.k1"), "bank a");
    EXPECT_EQ(text_of("keep.k1"), "keep");
    EXPECT_EQ(text_of("other/victim.k1"), "the victim");
    EXPECT_EQ(text_of("other/.victim.k1.k1save-1-abcdef"), "planted");
  }
}

// A well-formed record naming a bank elsewhere whose own staged file the
// crafter planted: without the record beside that bank too, nothing was
// ever renamed, so nothing is, and only the named banks' own hidden files go.
TEST_F(crafted_records, one_without_its_partner_renames_nothing) {
  const std::vector<uint8_t> planted = {'p', 'l', 'a', 'n', 't', 'e', 'd'};
  change_record r;
  r.made = 1;
  r.banks[0] = {dir.path() / "a.k1", ".a.k1.k1save-1-aaaaaa", 6,
                content_hash(std::vector<uint8_t>{'b', 'a', 'n', 'k', ' ', 'a'}), ""};
  r.banks[1] = {dir.path() / "other/victim.k1", ".victim.k1.k1save-1-abcdef", planted.size(), content_hash(planted),
                ""};
  dir.write(".a.k1.k1change", format_change_record(r));
  open_a();
  EXPECT_EQ(text_of("other/victim.k1"), "the victim");
  EXPECT_EQ(text_of("a.k1"), "bank a");
  EXPECT_EQ(text_of("keep.k1"), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other/.victim.k1.k1save-1-abcdef"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".a.k1.k1change"));
  EXPECT_EQ(names_on_disk("other"), std::vector<std::string>{"victim.k1"});
}

}  // namespace
}  // namespace k1::testing
