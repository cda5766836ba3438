// `library list`: a part of a name in any case, one kind, and the same
// patches as JSON.
#include <gtest/gtest.h>

#include "library_fixture.h"

namespace k1::testing {
namespace {

using listing = library_test;

TEST_F(listing, a_search_finds_a_part_of_a_name_in_any_case_and_lists_by_name) {
  std::vector<bytes> records = named_records("Pad", patch_kind::single, 1);
  records[0] = patch_record("Warm PIANO", patch_kind::single, 900);
  records[1] = patch_record("piano roll", patch_kind::single, 901);
  records[2] = patch_record("E.Piano", patch_kind::single, 902);
  records[3] = patch_record("Pia no", patch_kind::single, 903);
  const std::string a = write("A.K1", bank_file_of(0, 0, records));
  ASSERT_EQ(run({"add", a}).status, 0);

  const command_result r = run({"list", "--search", "pIaNo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "     3  single  E.Piano     " + a + " I:A-3\n" + "     2  single  piano roll  " + a + " I:A-2\n" +
                       "     1  single  Warm PIANO  " + a + " I:A-1\n");
  // Every word of the text, in any order, anywhere in the name; blanks
  // (and so the name's padding) never match.
  const command_result words = run({"list", "--search=ROLL  pia "});
  EXPECT_EQ(words.out, "     2  single  piano roll  " + a + " I:A-2\n");
  const command_result padding = run({"list", "--search=warm piano   x"});
  EXPECT_EQ(padding.out, "");
  EXPECT_EQ(run({"list", "--search", "nothing like it"}).out, "");
}

TEST_F(listing, the_kind_filter_keeps_singles_or_multis) {
  const std::string s = write("S.K1", bank_file_of(0, 0, named_records("Same", patch_kind::single, 1)));
  const std::string m = write("M.K1", bank_file_of(0, 0x40, named_records("Same", patch_kind::multi, 1)));
  ASSERT_EQ(run({"add", s, m}).status, 0);
  const command_result multis = run({"list", "--kind", "multi", "--search", "same 3"});
  EXPECT_EQ(multis.out, "    45  multi   Same 13     " + m + " MI:B-5\n" + "    55  multi   Same 23     " + m +
                            " MI:C-7\n" + "    35  multi   Same 3      " + m + " MI:A-3\n" +
                            "    62  multi   Same 30     " + m + " MI:D-6\n" + "    63  multi   Same 31     " + m +
                            " MI:D-7\n" + "    64  multi   Same 32     " + m + " MI:D-8\n");
  const command_result bad = run({"list", "--kind", "all"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "k1tonquill: library list: --kind is single or multi, not all (see k1tonquill library list --help)\n");
}

TEST_F(listing, json_is_an_array_of_patches_with_their_places_names_without_trailing_blanks) {
  std::vector<bytes> records = named_records("Pad", patch_kind::single, 1);
  records[5] = patch_record("Quote\"Me", patch_kind::single, 77);
  const std::string a = write("A \"odd\" name.K1", bank_file_of(0, 0, records));
  std::vector<bytes> second = named_records("Lead", patch_kind::single, 300);
  second[31] = records[5];
  const std::string b = write("B.K1", bank_file_of(1, 0x20, second));
  ASSERT_EQ(run({"add", a, b}).status, 0);

  const command_result r = run({"list", "--json", "--search", "quote"});
  EXPECT_EQ(r.status, 0);
  const std::string escaped_a = std::string(a).replace(a.find("\"odd\""), 5, "\\\"odd\\\"");
  EXPECT_EQ(r.out,
            "[\n{\"id\":6,\"name\":\"Quote\\\"Me\",\"kind\":\"single\",\"places\":["
            "{\"path\":\"" +
                escaped_a +
                "\",\"bank\":\"I\",\"slot\":\"A-6\",\"added\":\"2024-05-01T10:00:00Z\","
                "\"memory\":\"internal\"},"
                "{\"path\":\"" +
                b +
                "\",\"bank\":\"e\",\"slot\":\"D-8\",\"added\":\"2024-05-01T10:00:00Z\","
                "\"memory\":\"external\"}],\"tags\":[],\"favourite\":false,\"hidden\":false}\n]\n");
  const command_result two = run({"list", "--json", "--search", "pad 1"});
  EXPECT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 2 + 13)
      << "Pad 1, Pad 10 to Pad 19, Pad 21, Pad 31 and the brackets";
  EXPECT_EQ(two.out.substr(0, 2), "[\n");
  EXPECT_EQ(two.out.substr(two.out.size() - 18), "\"hidden\":false}\n]\n");
  EXPECT_EQ(std::count(two.out.begin(), two.out.end(), ','), 13 * 10 + 12)
      << "six commas in each object (its one tag \"pad\") and four in its one place, one between objects";
}

TEST_F(listing, a_patch_without_a_place_says_so) {
  const std::string a = write("A.K1", bank_file_of(0, 0, named_records("Old", patch_kind::single, 1)));
  ASSERT_EQ(run({"add", a}).status, 0);
  write("A.K1", bank_file_of(0, 0, named_records("New", patch_kind::single, 500)));
  ASSERT_EQ(run({"add", a}).status, 0);
  EXPECT_EQ(run({"list", "--search", "old 7", "--kind", "single"}).out,
            "    17  single  Old 17      (no place)\n    27  single  Old 27      (no place)\n"
            "     7  single  Old 7       (no place)\n");
  EXPECT_EQ(run({"list", "--json", "--search", "old 27"}).out,
            "[\n{\"id\":27,\"name\":\"Old 27\",\"kind\":\"single\",\"places\":[],\"tags\":[],"
            "\"favourite\":false,\"hidden\":false}\n]\n");
}

// A line shows each control byte of a name or a path as '?'; JSON writes
// the name's bytes as `info --json` does, a control byte as \u00XX.
TEST_F(listing, control_bytes_are_question_marks_in_a_line_and_escaped_in_json) {
  std::vector<bytes> records = named_records("Pad", patch_kind::single, 1);
  records[0] = patch_record("Bell\x07\x1b[2J", patch_kind::single, 900);
  const std::string a = write("dir\x1b]0;x\x07/A.K1", bank_file_of(0, 0, records));
  const std::string shown_a = (dir.path() / "dir?]0;x?/A.K1").string();
  ASSERT_EQ(run({"add", a}).status, 0);

  const command_result line = run({"list", "--search", "bell"});
  EXPECT_EQ(line.status, 0) << line.err;
  EXPECT_EQ(line.out, "     1  single  Bell??[2J   " + shown_a + " I:A-1\n");
  const command_result json = run({"list", "--json", "--search", "bell"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n{\"id\":1,\"name\":\"Bell\\u0007\\u001b[2J\",\"kind\":\"single\",\"places\":["
            "{\"path\":\"" +
                (dir.path() / "dir\\u001b]0;x\\u0007/A.K1").string() +
                "\",\"bank\":\"I\",\"slot\":\"A-1\",\"added\":\"2024-05-01T10:00:00Z\",\"memory\":\"internal\"}],"
                "\"tags\":[\"bell\"],\"favourite\":false,\"hidden\":false}\n]\n");
  // The same name as `info --json` writes it.
  const command_result info = run_tool(context(), {"info", "--json", a});
  EXPECT_NE(info.out.find("\"name\":\"Bell\\u0007\\u001b[2J\""), std::string::npos) << info.out;
}

}  // namespace
}  // namespace k1::testing

namespace k1::testing {
namespace {

TEST_F(listing, a_list_that_cannot_be_written_ends_with_status_1) {
  ASSERT_EQ(run({"add", write("A.K1", bank_file_of(0, 0, named_records("Pad", patch_kind::single, 1)))}).status, 0);
  library_context c = context();
  c.out_room = 10;
  EXPECT_EQ(run_with(c, {"list", "--json"}).status, 1);
}

}  // namespace
}  // namespace k1::testing
