#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace k1::testing {
namespace {

class line_entry_test : public kit_test {
 protected:
  line_entry_test() {
    t.m.screen.place_cursor(23, 21);
    t.m.screen.set_colour(14, 1);
  }
  // Queues keys for when the entry first waits, noting whether the cursor showed.
  void when_it_waits(std::vector<key_event> keys) {
    // The keys are captured by copy because the hook is called after this function has returned.
    t.host.on_user_wait = [this, keys] {
      ++waits;
      cursor_was_shown = t.m.screen.cursor_shown();
      // The first wait delivers all the keys, Enter included, so a second one means the line did
      // not end. Throwing stops the test from waiting for ever.
      if (waits > 1) throw std::runtime_error("the line was not ended");
      for (const key_event& k : keys) t.m.keys.press(k);
    };
  }
  int waits = 0;
  bool cursor_was_shown = false;
};

TEST_F(line_entry_test, echoes_in_the_current_colour_and_ends_with_enter) {
  when_it_waits({char_key('p'), char_key('i'), char_key('a'), char_key('n'), char_key('o'), enter_key()});
  EXPECT_EQ(line_entry(t.m), "piano");
  EXPECT_TRUE(cursor_was_shown);
  EXPECT_FALSE(t.m.screen.cursor_shown());
  EXPECT_EQ(text(23, 20, 7), " piano ");
  EXPECT_TRUE(attrs_are(23, 21, 5, attribute_of(14, 1)));
  // Five characters from column 21 leave the cursor at 21 + 5 = 26.
  EXPECT_EQ(t.m.screen.cursor_column(), 26);
}

struct entry_case {
  const char* name;
  std::vector<key_event> keys;
  const char* line;
  const char* shown;  // columns 20 to 27
};

class line_entry_keys : public line_entry_test, public ::testing::WithParamInterface<entry_case> {};

TEST_P(line_entry_keys, edit_the_line) {
  // The mark just left of the entry shows whether a backspace on an empty line rubs out something
  // that is not part of it.
  t.m.screen.put(23, 20, '>', 7);
  for (const key_event& k : GetParam().keys) t.m.keys.press(k);
  EXPECT_EQ(line_entry(t.m), GetParam().line);
  EXPECT_EQ(text(23, 20, 8), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    line_entry, line_entry_keys,
    ::testing::Values(
        entry_case{"empty", {enter_key()}, "", ">       "},
        entry_case{"backspace",
                   {char_key('a'), char_key('b'), char_key('x'), backspace_key(), char_key('c'), enter_key()},
                   "abc",
                   ">abc    "},
        entry_case{"backspace_at_the_start_stays",
                   {backspace_key(), backspace_key(), char_key('z'), enter_key()},
                   "z",
                   ">z      "},
        entry_case{
            "erase_all", {char_key('a'), char_key('b'), backspace_key(), backspace_key(), enter_key()}, "", ">       "},
        entry_case{"function_and_cursor_keys_ignored",
                   {function_key(1), special_key(scan::left), special_key(scan::home), char_key('a'),
                    special_key(scan::del), enter_key()},
                   "a",
                   ">a      "},
        entry_case{"escape_and_tab_ignored",
                   {escape_key(), char_key('\t', scan::tab), char_key('k'), enter_key()},
                   "k",
                   ">k      "},
        entry_case{"wildcards_and_dots",
                   {char_key('*'), char_key('.'), char_key('k'), char_key('1'), enter_key()},
                   "*.k1",
                   ">*.k1   "}),
    [](const ::testing::TestParamInfo<entry_case>& param_info) { return std::string(param_info.param.name); });

// The trap is already pending when the entry starts to wait. It must neither end the wait nor run
// its handler there, and it must still be pending when the line is done.
TEST_F(line_entry_test, a_trapped_key_neither_types_nor_runs_its_handler) {
  int handled = 0;
  t.m.keys.bind_trap(1, [&] { ++handled; });
  t.m.keys.trap_on(1);
  press({function_key(1)});
  when_it_waits({char_key('a'), enter_key()});
  EXPECT_EQ(line_entry(t.m), "a");
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(t.m.keys.trap_pending());
}

// From column 75 there are six cells left, but the line takes five characters and keeps column 80
// blank. The remaining letters are dropped, and Enter still ends the line.
TEST_F(line_entry_test, the_line_stops_where_the_row_ends) {
  t.m.screen.place_cursor(25, 75);
  // If the screen scrolled up, this mark in row 24 would move away with its row.
  t.m.screen.put(24, 1, '=', 7);
  type("abcdefgh");
  press({enter_key()});
  EXPECT_EQ(line_entry(t.m), "abcde");
  EXPECT_EQ(text(25, 75, 6), "abcde ");
  EXPECT_EQ(text(24, 1, 1), "=");  // nothing scrolled
}

TEST_F(line_entry_test, mouse_events_do_not_end_the_wait) {
  // This event is in the queue before any key, so the entry has to pass over it and go on to the
  // wait that brings the line.
  click(mouse_action::press, 10, 10);
  when_it_waits({char_key('m'), enter_key()});
  EXPECT_EQ(line_entry(t.m), "m");
  EXPECT_EQ(waits, 1);
}

}  // namespace
}  // namespace k1::testing
