// Tags (given by hand and by the names at add), favourite and hidden
// marks, and groups: what list shows of them and what remove leaves.
#include <gtest/gtest.h>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/category_tags.h"
#include "library_fixture.h"

namespace k1::testing {
namespace {

using marks = library_test;

TEST(category_tags, whole_words_of_a_name_give_the_tags_of_the_table) {
  struct name_case {
    const char* name;
    std::vector<std::string> tags;
  };
  const name_case cases[] = {
      {"Str Ens 2", {"strings"}},
      {"STRINGS", {"strings"}},
      {"Flute+Oboe", {"wind"}},
      {"Alto Sax", {"wind"}},
      {"E.Piano 3", {"piano"}},
      {"Fat Bass", {"bass"}},
      {"Syn Lead", {"lead", "synth"}},
      {"Sweep Pad", {"pad"}},
      {"Choir", {"voice"}},
      {"Bells", {"bell"}},
      {"Harp", {"pluck"}},
      {"Drums", {"drum"}},
      {"Zap FX", {"fx"}},
      {"Brass2", {"brass"}},
      {"Organ", {"organ"}},
      // Parts of words give nothing: a bassoon is no bass, "Padded" no pad.
      {"Padded", {}},
      {"Strange", {}},
      {"Bassoon", {"wind"}},
      {"", {}},
  };
  for (const name_case& c : cases) EXPECT_EQ(category_tags_of(c.name), c.tags) << c.name;
}

// The table the tags come from is the one help shows.
TEST_F(marks, library_help_tags_shows_every_category_with_its_words) {
  const command_result r = run({"help", "tags"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const category& c : categories()) {
    EXPECT_NE(r.out.find("  " + std::string(c.tag) + " "), std::string::npos) << c.tag;
    for (const char* word : c.words) EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(run({"help", "nothing"}).status, 2);
}

TEST_F(marks, add_tags_by_the_names_unless_no_auto_and_tags_are_counted_and_kept_in_lower_case) {
  std::vector<bytes> records = named_records("Patch", patch_kind::single, 1);
  records[0] = patch_record("Warm Pad", patch_kind::single, 500);
  records[1] = patch_record("Fat Bass", patch_kind::single, 501);
  records[2] = patch_record("Pad Bass", patch_kind::single, 502);
  const std::string a = write("A.K1", bank_file_of(0, 0, records));
  ASSERT_EQ(run({"add", a}).status, 0);
  EXPECT_EQ(run({"tags"}).out, "     2  bass\n     2  pad\n");

  EXPECT_EQ(run({"tag", "Gig", "4", "5"}).out, "2 patches tagged gig\n");
  EXPECT_EQ(run({"tag", "GIG", "3"}).status, 0);
  EXPECT_EQ(run({"tags"}).out, "     2  bass\n     3  gig\n     2  pad\n");
  // Every tag given must hold.
  EXPECT_EQ(run({"list", "--tag", "PAD", "--tag", "gig"}).out, "     3  single  Pad Bass    " + a + " I:A-3\n");
  EXPECT_EQ(run({"list", "--tag", "pad", "--tag", "bass", "--search", "pad"}).out,
            "     3  single  Pad Bass    " + a + " I:A-3\n");

  // An unknown id changes nothing.
  const std::string before = contents();
  EXPECT_EQ(run({"tag", "x", "3", "999"}).status, 1);
  EXPECT_EQ(contents(), before);

  EXPECT_EQ(run({"untag", "gig", "3", "4"}).out, "2 patches untagged gig\n");
  EXPECT_EQ(run({"untag", "--auto"}).out, "4 automatic tags removed\n");
  EXPECT_EQ(run({"tags"}).out, "     1  gig\n");
  EXPECT_EQ(run({"untag", "gig"}).status, 2);

  const std::string b = write("B.K1", bank_file_of(0, 0x20, named_records("Bass", patch_kind::single, 900)));
  ASSERT_EQ(run({"add", "--no-auto", b}).status, 0);
  EXPECT_EQ(run({"tags"}).out, "     1  gig\n");
}

TEST_F(marks, hidden_patches_are_left_out_of_list_unless_all_and_remove_takes_a_patch_out_of_tags_and_groups) {
  const std::string a = write("A.K1", bank_file_of(0, 0, named_records("Keys", patch_kind::single, 1)));
  ASSERT_EQ(run({"add", "--no-auto", a}).status, 0);
  EXPECT_EQ(run({"hide", "2", "3"}).out, "2 patches hidden\n");
  const command_result json = run({"list", "--json", "--all"});
  size_t hidden = 0;
  for (size_t at = json.out.find("\"hidden\":true"); at != std::string::npos;
       at = json.out.find("\"hidden\":true", at + 1))
    ++hidden;
  EXPECT_EQ(hidden, 2u) << json.out;
  const command_result shown = run({"list", "--search", "keys 2"});
  EXPECT_EQ(shown.out.find("Keys 2 "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Keys 20"), std::string::npos) << shown.out;
  const command_result all = run({"list", "--search", "keys 2", "--all"});
  EXPECT_NE(all.out.find("Keys 2 "), std::string::npos) << all.out;
  EXPECT_EQ(run({"unhide", "2"}).out, "1 patch shown again\n");
  EXPECT_NE(run({"list", "--search", "keys 2"}).out.find("Keys 2 "), std::string::npos);
  EXPECT_EQ(run({"favourite", "5"}).out, "1 patch marked favourite\n");
  EXPECT_EQ(run({"unfavourite", "5", "6"}).out, "2 patches no longer favourite\n");
  EXPECT_EQ(run({"hide", "99"}).status, 1);

  // A group keeps its order, a patch twice, and loses a removed patch.
  EXPECT_EQ(run({"group", "set", "7", "1", "7"}).out, "group set: 3 patches\n");
  EXPECT_EQ(run({"group", "set", "--append", "4"}).out, "group set: 4 patches\n");
  EXPECT_EQ(run({"list", "--group", "set"}).out,
            "     7  single  Keys 7      " + a + " I:A-7\n" + "     1  single  Keys 1      " + a + " I:A-1\n" +
                "     7  single  Keys 7      " + a + " I:A-7\n" + "     4  single  Keys 4      " + a + " I:A-4\n");
  ASSERT_EQ(run({"tag", "mine", "7", "4"}).status, 0);
  ASSERT_EQ(run({"remove", "7"}).status, 0);
  EXPECT_EQ(run({"groups"}).out, "     2  set\n");
  EXPECT_EQ(run({"tags"}).out, "     1  mine\n");
  EXPECT_EQ(run({"group", "set", "--delete"}).out, "group set deleted\n");
  EXPECT_EQ(run({"groups"}).out, "");
  EXPECT_EQ(run({"group", "set", "--delete"}).status, 1);
  EXPECT_EQ(run({"group", "set"}).status, 2);
}

TEST_F(marks, build_takes_a_group_of_32_in_its_order_and_refuses_any_other) {
  const std::vector<bytes> records = named_records("Lead", patch_kind::single, 1);
  const std::string a = write("A.K1", bank_file_of(0, 0, records));
  ASSERT_EQ(run({"add", a}).status, 0);
  std::vector<std::string> words = {"group", "gig"};
  for (int id = 32; id >= 1; --id) words.push_back(std::to_string(id));
  ASSERT_EQ(run(words).status, 0);
  const command_result built = run({"build", "GIG.K1", "--group", "gig"});
  ASSERT_EQ(built.status, 0) << built.err;
  std::vector<bytes> reversed(records.rbegin(), records.rend());
  EXPECT_EQ(read((dir.path() / "GIG.K1").string()), bank_file_of(0, 0, reversed));

  ASSERT_EQ(run({"group", "gig", "--append", "1"}).status, 0);
  EXPECT_EQ(run({"build", "MORE.K1", "--group", "gig"}).status, 2);
  EXPECT_EQ(run({"build", "NONE.K1", "--group", "none"}).status, 1);
}

}  // namespace
}  // namespace k1::testing
