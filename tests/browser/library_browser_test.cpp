// The library's browser on the test machine: the list filtered as the
// user types, marks for 32 patches of one kind, a bank built from them and
// sent to the emulated K1 with the target menus.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "browser/browser_catalogue.h"
#include "browser/library_browser.h"
#include "harness/program_harness.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "program/flow_entries.h"
#include "screens/send_named_bank.h"
#include "support/patch_banks.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t light_bar = 19;  // cyan on blue, the swapped panel colours

template <bool with_card>
class browser_on : public ::testing::Test {
 protected:
  void SetUp() override {
    pianos = named_records("Piano", patch_kind::single, 1);
    organs = named_records("Organ", patch_kind::single, 100);
    organs[4] = pianos[0];  // Piano 1 is in both banks
    multis = named_records("Multi", patch_kind::multi, 200);
    add(bank_file_of(0, 0x00, pianos), "PIANOS.K1");
    add(bank_file_of(0, 0x20, organs), "ORGANS.K1");
    add(bank_file_of(0, 0x40, multis), "MULTIS.K1");
    h.prepare();
  }

  void add(const bytes& bank, const std::string& name) { add_to_browser_catalogue(h.tm.dir, bank, name); }

  std::string catalogue_path() const { return browser_catalogue_path(h.tm.dir); }

  // Runs the browser until the script is used up or F10 leaves it.
  void browse() {
    cat = std::make_unique<catalogue>(open_catalogue_file(catalogue_path(), catalogue_use::read));
    h.run([this](program& p) {
      library_browser b(p, *cat, send_named_bank_file);
      b.run();
      left = true;
      marked = b.marked();
    });
  }

  // The list's rows show name, kind, places and slot from column 4.
  std::string list_row(int r) const { return h.text(r, 4, 36); }
  // Which list row carries the light bar, 0 for none.
  int light_bar_row() const {
    for (int r = 9; r <= 18; ++r)
      if (h.attr(r, 5) == light_bar) return r;
    return 0;
  }
  void press_times(key_event key, int n) {
    for (int i = 0; i < n; ++i) h.press(key);
  }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (h.row(r).find(text) != std::string::npos) return true;
    return false;
  }

  program_harness h{harness_options{.card = with_card}};
  std::unique_ptr<catalogue> cat;
  std::vector<bytes> pianos, organs, multis;
  bool left = false;
  std::vector<patch_id> marked;
};

using browser = browser_on<true>;
using browser_without_interface = browser_on<false>;

TEST_F(browser, the_first_frame_lists_the_patches_by_name_with_the_places_of_the_first) {
  h.check([&] {
    EXPECT_EQ(h.text(3, 55, 22), "║     Patch          ║");
    EXPECT_EQ(h.text(4, 55, 22), "║     Library        ║");
    EXPECT_EQ(h.text(3, 4, 8), " Name:  ");
    EXPECT_EQ(h.text(4, 4, 17), " 95 of 95 patches");
    EXPECT_EQ(list_row(8), "   Name        Kind    Places  Slot ");
    EXPECT_EQ(list_row(9), "   Multi 1     Multi        1       ");
    EXPECT_EQ(list_row(10), "   Multi 10    Multi        1       ");
    EXPECT_EQ(light_bar_row(), 9);
    EXPECT_EQ(h.text(8, 43, 35), " Patch 64  Multi  Multi 1          ");
    const std::string path = (h.tm.dir.path() / "MULTIS.K1").string();
    EXPECT_EQ(h.text(9, 43, 1 + int(path.size())), " " + path);
    EXPECT_EQ(h.text(10, 43, 30), "   MI A-1   2024-05-01 10:00 U");
    EXPECT_NE(h.row(24).find("F1 Keys  Ins Mark  F2 Build  F3 Send  F4 Tag  F5 Favourite  F8 Kind  F10 Quit"),
              std::string::npos);
    EXPECT_TRUE(h.p.m.screen.cursor_shown());
    EXPECT_EQ(h.p.m.screen.cursor_row(), 3);
    EXPECT_EQ(h.p.m.screen.cursor_column(), 11);
  });
  browse();
}

TEST_F(browser, every_printable_key_space_included_filters_the_list_as_it_is_typed) {
  h.type("PIANO");
  h.check([&] {
    EXPECT_EQ(h.text(3, 4, 13), " Name: PIANO ");
    EXPECT_EQ(h.text(4, 4, 17), " 32 of 95 patches");
    EXPECT_EQ(list_row(9), "   Piano 1     Single       2       ");
  });
  // Every word typed, anywhere in the name.
  h.type(" 3");
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 17), " 6 of 95 patches ");
    EXPECT_EQ(list_row(9), "   Piano 13    Single       1       ");
    EXPECT_EQ(list_row(11), "   Piano 3     Single       1       ");
    EXPECT_EQ(list_row(14), "   Piano 32    Single       1       ");
    EXPECT_EQ(list_row(15), std::string(36, ' '));
  });
  h.press(backspace_key()).press(backspace_key());
  h.check([&] { EXPECT_EQ(h.text(4, 4, 17), " 32 of 95 patches"); });
  h.type("zzz");
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 17), " 0 of 95 patches ");
    EXPECT_EQ(h.text(8, 43, 24), " No name holds the text.");
    EXPECT_EQ(light_bar_row(), 0);
  });
  h.press(escape_key());
  h.check([&] {
    EXPECT_EQ(h.text(3, 4, 8), " Name:  ");
    EXPECT_EQ(h.text(4, 4, 17), " 95 of 95 patches");
  });
  browse();
}

TEST_F(browser, the_light_bar_stays_on_its_patch_while_the_patch_still_matches) {
  h.type("piano 2");
  press_times(special_key(scan::down), 4);  // Piano 12, 2, 20, 21, 22
  h.check([&] { EXPECT_EQ(list_row(light_bar_row()), "   Piano 22    Single       1       "); });
  h.press(backspace_key());
  h.check([&] { EXPECT_EQ(list_row(light_bar_row()), "   Piano 22    Single       1       "); });
  h.type("2");
  h.check([&] { EXPECT_EQ(list_row(light_bar_row()), "   Piano 22    Single       1       "); });
  // Gone from the matches: the light bar goes to the first.
  h.type("9");
  h.check([&] { EXPECT_EQ(list_row(light_bar_row()), "   Piano 29    Single       1       "); });
  browse();
}

TEST_F(browser, the_list_pages_through_the_matches_and_the_places_follow_the_light_bar) {
  // Organ 1, 10 to 19, 2, 20 ...: ten rows down is Organ 19, at C-3.
  h.type("organ");
  h.press(special_key(scan::page_down));
  h.check([&] {
    EXPECT_EQ(list_row(light_bar_row()), "   Organ 19    Single       1       ");
    EXPECT_EQ(h.text(9, 43, 13), " Tags: organ ");
    EXPECT_EQ(h.text(11, 43, 9), "   i C-3 ");
  });
  h.press(special_key(scan::end));
  h.check([&] {
    EXPECT_EQ(light_bar_row(), 18);
    EXPECT_EQ(list_row(18), "   Organ 9     Single       1       ");
  });
  h.press(special_key(scan::home));
  h.check([&] { EXPECT_EQ(light_bar_row(), 9); });
  browse();
}

TEST_F(browser, insert_marks_and_moves_down_a_second_insert_unmarks_and_kinds_do_not_mix) {
  h.type("piano 1");
  h.press(special_key(scan::insert)).press(special_key(scan::insert));
  h.check([&] {
    EXPECT_EQ(list_row(9), " ■ Piano 1     Single       2  A-1  ");
    EXPECT_EQ(list_row(10), " ■ Piano 10    Single       1  A-2  ");
    EXPECT_EQ(light_bar_row(), 11);
    EXPECT_NE(h.row(4).find("Marked: 2 Singles"), std::string::npos);
  });
  h.press(special_key(scan::up)).press(special_key(scan::up)).press(special_key(scan::insert));
  h.check([&] {
    EXPECT_EQ(list_row(9), "   Piano 1     Single       2       ");
    EXPECT_EQ(list_row(10), " ■ Piano 10    Single       1  A-1  ") << "the later marks move up a slot";
  });
  h.press(escape_key()).type("multi 5").press(special_key(scan::insert));
  h.check([&] {
    EXPECT_EQ(h.text(16, 5, 28), "  Mark Singles only!        ");
    EXPECT_EQ(list_row(9).substr(0, 3), "   ");
  });
  browse();
  EXPECT_FALSE(left);
}

TEST_F(browser, no_more_than_32_patches_are_marked) {
  h.type("piano");
  press_times(special_key(scan::insert), 32);
  h.press(escape_key()).type("organ 2").press(special_key(scan::insert));
  h.check([&] {
    EXPECT_EQ(h.text(16, 5, 28), "  A bank holds 32 patches!  ");
    EXPECT_NE(h.row(4).find("Marked: 32 Singles"), std::string::npos);
  });
  browse();
}

TEST_F(browser, f2_before_32_marks_says_so_and_the_next_key_closes_the_message) {
  h.press(function_key(2));
  h.check([&] { EXPECT_EQ(h.text(16, 5, 28), "  Mark 32 patches first!    "); });
  h.press(special_key(scan::down));
  h.check([&] {
    EXPECT_FALSE(shows("Mark 32 patches first!"));
    EXPECT_EQ(list_row(16), "   Multi 16    Multi        1       ");
  });
  browse();
}

TEST_F(browser, f2_builds_a_bank_of_the_marked_patches_in_the_order_marked) {
  h.type("multi");
  press_times(special_key(scan::insert), 32);
  h.press(function_key(2));
  h.check([&] {
    EXPECT_EQ(h.text(24, 2, 24), "  Enter Bank File Name :");
    EXPECT_EQ(h.p.m.screen.cursor_row(), 24);
    EXPECT_EQ(h.p.m.screen.cursor_column(), 27);
  });
  h.type("mymultis").enter();
  h.check([&] { EXPECT_TRUE(shows("mymulti.K1 Saved")) << h.row(16); });
  browse();
  // The list's order: Multi 1, 10, 11, ..., 19, 2, 20, ...
  std::vector<bytes> expected;
  for (const patch_id id : cat->search(patch_filter::words("multi"))) expected.push_back(*cat->record(id));
  EXPECT_EQ(h.tm.dir.read("mymulti.K1"), bank_file_of(0, 0x40, expected));
}

TEST_F(browser, an_existing_name_is_asked_about_and_no_keeps_the_file_and_asks_again) {
  h.tm.dir.write("KEEP.K1", bytes{1, 2, 3});
  h.type("piano");
  press_times(special_key(scan::insert), 32);
  h.press(function_key(2)).type("keep").enter();
  h.check(
      [&] { EXPECT_NE(h.row(24).find("KEEP.K1 already exists on file... Overwrite it? (Y/N)"), std::string::npos); });
  h.type("x").enter();
  h.check([&] { EXPECT_NE(h.row(24).find("Overwrite it? (Y/N)"), std::string::npos); });
  h.type("n").enter();
  h.check([&] { EXPECT_NE(h.row(24).find("Enter Bank File Name :"), std::string::npos); });
  h.enter();  // an empty name leaves the bank unbuilt
  h.check([&] {
    EXPECT_EQ(h.tm.dir.read("KEEP.K1"), (bytes{1, 2, 3}));
    EXPECT_NE(h.row(24).find("F2 Build"), std::string::npos);
  });
  h.press(function_key(2)).type("KEEP").enter().type("Y").enter();
  browse();
  std::vector<bytes> expected;
  for (const patch_id id : cat->search(patch_filter::words("piano"))) expected.push_back(*cat->record(id));
  EXPECT_EQ(h.tm.dir.read("KEEP.K1"), bank_file_of(0, 0, expected));
}

// The bank is never saved over the catalogue the browser has open.
TEST_F(browser, a_bank_named_like_the_catalogue_is_not_saved_and_the_catalogue_stays) {
  const bytes before = h.tm.dir.read("library.sqlite");
  h.type("piano");
  press_times(special_key(scan::insert), 32);
  h.press(function_key(2)).type("library.sqlite").enter().type("Y").enter();
  h.check([&] {
    // The message box wraps its text at 28 columns.
    EXPECT_TRUE(shows("library.sqlite Not Saved:")) << h.row(16);
    EXPECT_TRUE(shows("Path/File Access Error")) << h.row(17);
    EXPECT_EQ(h.tm.dir.read("library.sqlite"), before);
  });
  browse();
  EXPECT_EQ(h.tm.dir.read("library.sqlite"), before);
}

TEST_F(browser, f3_sends_the_built_bank_with_the_target_menu_and_the_k1_holds_the_patches) {
  h.press(function_key(3));
  h.check([&] { EXPECT_TRUE(shows("  Build a bank first (F2)!")); });
  h.type("piano");
  press_times(special_key(scan::insert), 32);
  h.press(function_key(2)).type("PIANOS2").enter();
  h.press(function_key(3));
  h.check([&] {
    EXPECT_TRUE(shows("Send Data")) << h.row(21);
    EXPECT_TRUE(shows("File: PIANOS2.K1"));
    // The viewer stands on the Send flow's own backdrop, so the strips it
    // puts above a Single bank's frame are one with the panel around them.
    for (const int row : {5, 6}) {
      std::string panel;
      for (int i = 0; i < 24; ++i) panel += "░";
      EXPECT_EQ(h.text(row, 31, 24), panel) << "row " << row;
      EXPECT_EQ(h.attr(row, 32), h.attr(row, 33)) << "row " << row;
    }
  });
  // The light bar starts on 'I', the file's own bank: Right to 'i'.
  h.press(special_key(scan::right)).enter();
  h.check([&] {
    EXPECT_TRUE(shows("Write Successful")) << h.row(16);
    EXPECT_NE(h.row(4).find("Marked: 32 Singles"), std::string::npos) << "back in the browser";
  });
  browse();
  std::vector<uint8_t> expected;
  for (const patch_id id : cat->search(patch_filter::words("piano"))) {
    const bytes r = *cat->record(id);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(h.k1()->bank(0, 0x20), expected);

  // Received back from the K1 through the receive menu: its third item,
  // Single 'i' Internal.
  press_times(special_key(scan::down), 2);
  h.enter().type("BACK").enter();
  h.run([](program& p) { receive_menu(p); });
  const bytes back = h.tm.dir.read("BACK.K1");
  ASSERT_EQ(back.size(), 2826u) << h.p.st.message_text;
  EXPECT_EQ(bytes(back.begin() + 8, back.end() - 2), expected);
}

TEST_F(browser_without_interface, f3_builds_nothing_and_says_the_interface_is_not_found) {
  h.type("piano");
  press_times(special_key(scan::insert), 32);
  h.press(function_key(2)).type("LONELY").enter();
  h.press(function_key(3));
  h.check([&] {
    EXPECT_EQ(h.text(16, 5, 28), "      MPU co-processor      ");
    EXPECT_EQ(h.text(17, 5, 28), "      NOT FOUND             ");
    EXPECT_NE(h.row(4).find("Marked: 32 Singles"), std::string::npos) << "still in the browser";
  });
  browse();
  EXPECT_EQ(h.tm.dir.read("LONELY.K1").size(), 2826u);
}

// A click moves the light bar and marks nothing; Insert marks.
TEST_F(browser, the_mouse_moves_the_light_bar_to_a_row_clicked_and_picks_the_keys_on_the_bottom_row) {
  h.click(11, 10);
  h.check([&] {
    EXPECT_EQ(list_row(11), "   Multi 11    Multi        1       ");
    EXPECT_EQ(light_bar_row(), 11);
  });
  h.press(special_key(scan::insert));
  h.check([&] { EXPECT_EQ(list_row(11), " ■ Multi 11    Multi        1  A-1  "); });
  // " F10 Quit" stands at the end of the centred keys line; with a mark it asks first.
  const std::string keys = "F1 Keys  Ins Mark  F2 Build  F3 Send  F4 Tag  F5 Favourite  F8 Kind  F10 Quit";
  const int quit_column = 2 + (78 - int(keys.size())) / 2 + int(keys.size()) - 3;
  h.click(24, quit_column);
  h.check([&] { EXPECT_NE(h.row(24).find("  Leave and drop the marks? (Y/N)"), std::string::npos); });
  h.type("Y").enter();
  browse();
  EXPECT_TRUE(left);
  EXPECT_EQ(marked.size(), 1u);
}

// F8 shows Singles, then Multis, then all; F6 hides the patch under the
// bar, F9 shows the hidden ones, where F6 unhides.
TEST_F(browser, f8_cycles_the_kinds_and_f6_hides_what_f9_shows) {
  h.press(function_key(8));
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 27), " 63 of 95 patches, Singles ");
    EXPECT_EQ(list_row(9), "   Organ 1     Single       1       ");
  });
  h.press(function_key(8));
  h.check([&] { EXPECT_EQ(h.text(4, 4, 26), " 32 of 95 patches, Multis "); });
  h.press(function_key(8));
  h.check([&] { EXPECT_EQ(h.text(4, 4, 18), " 95 of 95 patches "); });
  h.press(function_key(6));
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 18), " 94 of 95 patches ");
    EXPECT_EQ(list_row(9), "   Multi 10    Multi        1       ");
  });
  h.press(function_key(9));
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 25), " 1 of 95 patches, hidden ");
    EXPECT_EQ(list_row(9), "   Multi 1     Multi        1       ");
    EXPECT_EQ(h.text(9, 43, 8), " Hidden ");
  });
  h.press(function_key(6));
  h.check([&] { EXPECT_EQ(h.text(4, 4, 25), " 0 of 95 patches, hidden "); });
  h.press(function_key(9));
  h.check([&] { EXPECT_EQ(h.text(4, 4, 18), " 95 of 95 patches "); });
  browse();
  EXPECT_FALSE(cat->summary(64)->hidden);
}

// F5 puts a favourite first; F4 tags the patch under the bar, and takes
// off a tag it has.
TEST_F(browser, f5_puts_a_favourite_first_and_f4_tags_and_untags) {
  h.press(special_key(scan::down));
  h.press(function_key(5));
  h.check([&] {
    EXPECT_EQ(list_row(9), "   Multi 10    Multi        1       ");
    EXPECT_EQ(h.text(9, 43, 11), " Favourite ");
  });
  h.press(function_key(4));
  h.check([&] { EXPECT_NE(h.row(24).find("Tag :"), std::string::npos); });
  h.type("Gig").enter();
  h.check([&] { EXPECT_EQ(h.text(10, 43, 11), " Tags: gig "); });
  h.press(function_key(4)).type("gig").enter();
  h.check([&] { EXPECT_NE(h.text(10, 43, 11), " Tags: gig "); });
  h.press(function_key(4)).type("Pads").enter();
  h.press(function_key(5));
  browse();
  const std::optional<patch_summary> s = cat->summary(73);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->name, "Multi 10");
  EXPECT_FALSE(s->favourite);
  EXPECT_EQ(cat->tags_of(73), (std::vector<patch_tag>{{"pads", false}}));
}

// F7 with marks puts them at the end of a group; without marks it lists
// the groups to pick one, shown in its order.
TEST_F(browser, f7_appends_the_marks_to_a_group_and_shows_a_group_in_its_order) {
  {
    catalogue c(open_catalogue_file(catalogue_path(), catalogue_use::write));
    c.set_group("set", {70, 1, 70}, false);
  }
  h.press(function_key(7));
  h.check([&] { EXPECT_TRUE(shows(" set                               3 ")); });
  h.press(special_key(scan::down)).enter();
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 28), " 3 of 95 patches, group set ");
    EXPECT_EQ(list_row(9), "   Multi 7     Multi        1       ");
    EXPECT_EQ(list_row(10), "   Piano 1     Single       2       ");
    EXPECT_EQ(list_row(11), "   Multi 7     Multi        1       ");
  });
  // "All patches", first in the list, shows every patch again.
  h.press(function_key(7)).press(special_key(scan::up)).enter();
  h.check([&] { EXPECT_EQ(h.text(4, 4, 18), " 95 of 95 patches "); });
  h.press(special_key(scan::insert)).press(special_key(scan::insert));
  h.press(function_key(7));
  h.check([&] { EXPECT_NE(h.row(24).find("Add To Group :"), std::string::npos); });
  h.type("set").enter();
  h.check([&] { EXPECT_TRUE(shows("2 added to set")); });
  h.press(function_key(10));
  h.check([&] { EXPECT_NE(h.row(24).find("  Leave and drop the marks? (Y/N)"), std::string::npos); });
  h.press(escape_key());
  h.check([&] { EXPECT_NE(h.row(4).find("Marked: 2 Multis"), std::string::npos) << "Escape stays"; });
  h.press(function_key(10)).type("y").enter();
  browse();
  EXPECT_TRUE(left);
  // The bar stayed on Multi 7 when the group was left: it and Multi 8 marked.
  EXPECT_EQ(cat->group("set"), (std::vector<patch_id>{70, 1, 70, 70, 71}));
}

// The picker lists every group by name with its count after "All
// patches", its light bar on the group shown; the arrows and PgDn move
// it, Escape leaves the list as it was.
TEST_F(browser, f7_without_marks_picks_a_group_from_a_list_and_escape_keeps_the_list) {
  {
    catalogue c(open_catalogue_file(catalogue_path(), catalogue_use::write));
    for (int g = 1; g <= 14; ++g) c.set_group("g" + std::to_string(100 + g), {patch_id(g)}, false);
    c.set_group("live", {3, 2, 1, 2}, false);
  }
  const auto picker_row = [&](int r) { return h.text(r, 13, 36); };
  h.type("piano");
  h.press(function_key(7));
  h.check([&] {
    EXPECT_TRUE(shows("Groups"));
    EXPECT_EQ(picker_row(7), " All patches                      95");
    EXPECT_EQ(picker_row(8), " g101                              1");
    EXPECT_EQ(h.attr(7, 14), light_bar) << "nothing shown yet: All patches";
  });
  // PgDn past the first page; the last group, "live", is the 16th row.
  h.press(special_key(scan::page_down)).press(special_key(scan::page_down));
  h.check([&] {
    EXPECT_EQ(picker_row(18), " live                              4");
    EXPECT_EQ(h.attr(18, 14), light_bar);
  });
  h.enter();
  h.check([&] {
    EXPECT_FALSE(shows("Groups"));
    EXPECT_EQ(h.text(4, 4, 29), " 4 of 95 patches, group live ");
    EXPECT_EQ(list_row(9), "   Piano 3     Single       1       ");
    EXPECT_EQ(list_row(10), "   Piano 2     Single       1       ");
    EXPECT_EQ(list_row(11), "   Piano 1     Single       2       ");
    EXPECT_EQ(list_row(12), "   Piano 2     Single       1       ") << "twice in the group, twice shown";
  });
  h.check([&] { EXPECT_EQ(light_bar_row(), 11) << "the bar stays on Piano 1"; });
  h.press(special_key(scan::down));  // the second Piano 2
  h.press(function_key(7));
  h.check([&] {
    EXPECT_EQ(picker_row(18), " live                              4");
    EXPECT_EQ(h.attr(18, 14), light_bar) << "on the group shown";
    EXPECT_EQ(picker_row(17), " g114                              1");
  });
  h.press(special_key(scan::home)).press(escape_key());
  h.check([&] {
    EXPECT_FALSE(shows("Groups"));
    EXPECT_EQ(h.text(4, 4, 29), " 4 of 95 patches, group live ");
    EXPECT_EQ(list_row(12), "   Piano 2     Single       1       ");
    EXPECT_EQ(light_bar_row(), 12);
  });
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
  EXPECT_EQ(cat->group("live"), (std::vector<patch_id>{3, 2, 1, 2})) << "picking changes no group";
}

TEST_F(browser, f7_without_marks_and_without_groups_says_how_to_make_one) {
  h.press(function_key(7));
  h.check([&] {
    EXPECT_TRUE(shows("No groups yet!"));
    EXPECT_TRUE(shows("  F7 with marks makes one."));
    EXPECT_FALSE(shows("Groups"));
    EXPECT_EQ(h.text(4, 4, 18), " 95 of 95 patches ");
  });
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
  EXPECT_TRUE(cat->groups().empty());
}

// F1 lists every key; Tab takes the places window, which scrolls and
// never stops at "... and N more".
TEST_F(browser, f1_lists_every_key_and_the_places_window_scrolls) {
  for (const char* name : {"P1.K1", "P2.K1", "P3.K1", "P4.K1", "P5.K1", "P6.K1"})
    add(bank_file_of(0, 0x00, pianos), name);
  h.press(function_key(1));
  h.check([&] {
    EXPECT_TRUE(shows(" F9       the hidden patches"));
    EXPECT_TRUE(shows(" Tab      search line, list, places"));
  });
  h.press(escape_key());
  h.check([&] { EXPECT_FALSE(shows(" F9       the hidden patches")); });
  h.type("piano 1");
  h.type("\t").type("\t");
  h.check([&] {
    EXPECT_EQ(h.text(8, 43, 25), " Patch 1  Single  Piano 1");
    EXPECT_FALSE(shows("more"));
  });
  h.press(special_key(scan::page_down));
  h.check([&] {
    EXPECT_NE(h.text(8, 43, 25), " Patch 1  Single  Piano 1");
    EXPECT_NE(h.text(18, 43, 10), std::string(10, ' '));
    EXPECT_EQ(list_row(light_bar_row()), "   Piano 1     Single       8       ") << "the bar stays";
  });
  h.press(special_key(scan::home));
  h.check([&] { EXPECT_EQ(h.text(8, 43, 25), " Patch 1  Single  Piano 1"); });
  browse();
}

// Escape at the overwrite question is No: the name is asked again.
TEST_F(browser, escape_at_the_overwrite_question_keeps_the_file) {
  h.tm.dir.write("KEEP.K1", bytes{1, 2, 3});
  h.type("piano");
  press_times(special_key(scan::insert), 32);
  h.press(function_key(2)).type("keep").enter();
  h.check([&] { EXPECT_NE(h.row(24).find("Overwrite it? (Y/N)"), std::string::npos); });
  h.press(escape_key());
  h.check([&] { EXPECT_NE(h.row(24).find("Enter Bank File Name :"), std::string::npos); });
  h.enter();
  h.press(function_key(10)).type("Y").enter();
  browse();
  EXPECT_EQ(h.tm.dir.read("KEEP.K1"), (bytes{1, 2, 3}));
}

TEST_F(browser, f10_leaves_with_the_screen_cleared) {
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
  EXPECT_EQ(h.row(3), std::string(80, ' '));
  EXPECT_FALSE(h.p.m.screen.cursor_shown());
}

TEST_F(browser, an_empty_library_says_how_to_fill_it) {
  fs::remove(catalogue_path());
  fs::remove(catalogue_path() + "-wal");
  fs::remove(catalogue_path() + "-shm");
  h.check([&] {
    EXPECT_EQ(h.text(4, 4, 16), " 0 of 0 patches ");
    EXPECT_EQ(h.text(8, 43, 22), " The library is empty.");
    EXPECT_EQ(h.text(11, 43, 25), "   k1tonquill library add");
  });
  browse();
  EXPECT_FALSE(fs::exists(catalogue_path()));
}

}  // namespace
}  // namespace k1::testing
