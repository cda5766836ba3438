/*
 * Exercises the trap side of a keyboard and its plain key buffer. A press whose trap is on is held
 * as pending, and run_pending_trap later calls the bound handler; a press whose trap is off goes
 * to the buffer for take_key. Each test builds its own keyboard, so no state carries over between
 * tests.
 */
#include "platform/input/keyboard.h"

#include <gtest/gtest.h>

namespace k1 {
namespace {

// The user trap keys as start-up defines them.
void define_program_traps(keyboard& k) {
  k.define_trap(15, 0, scan::home);
  k.define_trap(16, 0, scan::end);
  k.define_trap(17, 0, scan::page_up);
  k.define_trap(18, 0, scan::page_down);
  k.define_trap(19, 0, scan::down);
  k.define_trap(20, 0, scan::up);
  k.define_trap(21, 0, scan::escape);
  // Shares the scan code of trap 21 and differs only in shift state. That state must match
  // exactly, so Escape alone gives 21, with Caps Lock 22, and with Num Lock neither, which the
  // table below expects as 0.
  k.define_trap(22, shift_bits::caps_lock, scan::escape);
}

struct match_case {
  const char* what;
  key_event key;
  int trap;
};

TEST(trap_keys, a_press_matches_by_scan_code_and_exact_shift_state) {
  keyboard k;
  define_program_traps(k);
  const match_case cases[] = {
      {"F1", function_key(1), 1},
      {"Shift-F1 is still F1", function_key(1, shift_bits::left_shift), 1},
      {"Ctrl-F10 is still F10", function_key(10, shift_bits::ctrl), 10},
      {"Escape", escape_key(), 21},
      {"Escape with Caps Lock", escape_key(shift_bits::caps_lock), 22},
      {"Escape with Num Lock", escape_key(shift_bits::num_lock), 0},
      {"Escape with Scroll Lock ignored", escape_key(shift_bits::scroll_lock), 21},
      {"Shift-Escape", escape_key(shift_bits::right_shift), 0},
      {"Home", special_key(scan::home), 15},
      {"Down", special_key(scan::down), 19},
      {"Up from the extended block", special_key(scan::up, shift_bits::extended), 0},
      {"PgDn with Ctrl", special_key(scan::page_down, shift_bits::ctrl), 0},
      {"a letter", char_key('h', 35), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(k.matching_trap(c.key), c.trap) << c.what;
}

TEST(trap_keys, either_shift_key_counts_as_both) {
  EXPECT_EQ(trap_shift_state(shift_bits::left_shift), 0x03);
  // Either shift key sets both low bits, 0x03, and Caps Lock adds 0x40, giving 0x43. In the next
  // line Scroll Lock drops out while the extended bit stays, leaving 0x80.
  EXPECT_EQ(trap_shift_state(shift_bits::right_shift | shift_bits::caps_lock), 0x43);
  EXPECT_EQ(trap_shift_state(shift_bits::scroll_lock | shift_bits::extended), 0x80);
}

TEST(trap_keys, a_trapped_key_never_reaches_the_buffer_and_runs_at_the_polling_point) {
  keyboard k;
  define_program_traps(k);
  int runs = 0;
  k.bind_trap(21, [&] { ++runs; });
  k.trap_on(21);
  k.press(escape_key());
  EXPECT_FALSE(k.has_key());
  // The press alone must not call the handler. It waits for run_pending_trap, whose second call
  // returns false because the first used the press up.
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(k.run_pending_trap());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(k.run_pending_trap());
}

TEST(trap_keys, a_key_whose_trap_is_off_reaches_the_buffer) {
  keyboard k;
  define_program_traps(k);
  k.bind_trap(21, [] {});
  k.press(escape_key());
  ASSERT_TRUE(k.has_key());
  EXPECT_EQ(k.take_key()->scan, scan::escape);
}

TEST(trap_keys, turning_a_trap_off_forgets_its_pending_press) {
  keyboard k;
  int runs = 0;
  k.bind_trap(10, [&] { ++runs; });
  k.trap_on(10);
  k.press(function_key(10));
  k.trap_off(10);
  EXPECT_FALSE(k.run_pending_trap());
  EXPECT_EQ(runs, 0);
}

TEST(trap_keys, a_press_during_its_own_handler_runs_afterwards) {
  keyboard k;
  int runs = 0;
  k.bind_trap(10, [&] {
    // Only the first run presses again; without the check each run would leave another press
    // pending.
    if (++runs == 1) k.press(function_key(10));
  });
  k.trap_on(10);
  k.press(function_key(10));
  EXPECT_TRUE(k.run_pending_trap());
  EXPECT_TRUE(k.run_pending_trap());
  EXPECT_EQ(runs, 2);
}

TEST(keyboard, keys_come_out_in_order_and_flush_discards_them) {
  keyboard k;
  k.press(char_key('a'));
  k.press(char_key('b'));
  EXPECT_EQ(k.take_key()->ch, 'a');
  k.flush();
  EXPECT_FALSE(k.take_key().has_value());
}

}  // namespace
}  // namespace k1
