#include <gtest/gtest.h>

#include "shell/screen.h"
#include "shell/shell_screens.h"
#include "shell/startup.h"

namespace k1::testing {
namespace {

class probe_on_line : public ::testing::TestWithParam<int> {};

TEST_P(probe_on_line, installs_on_the_line_the_card_answers_on) {
  program_harness h({.card = true, .card_irq = GetParam()});
  h.check([&] {
    EXPECT_TRUE(h.p.mpu.installed());
    EXPECT_EQ(h.p.mpu.irq(), GetParam());
    EXPECT_EQ(h.p.st.mpu_present_flag, true_flag);
    // The K1's presence answer came in through UART mode and the buffer.
    EXPECT_EQ(h.p.st.message_text, "");
    EXPECT_TRUE(main_menu_shown(h));
  });
  EXPECT_FALSE(h.start());
  // One wait for the user over the whole run: a start-up that stopped for a key before the menu
  // would count more.
  EXPECT_EQ(h.user_waits(), 1);
}

INSTANTIATE_TEST_SUITE_P(lines, probe_on_line, ::testing::Values(2, 3, 5, 7));

TEST(probe, card_on_line_five_keeps_the_driver_there_and_later_probes_touch_nothing) {
  program_harness h({.card = true, .card_irq = 5});
  h.prepare();
  ASSERT_EQ(h.p.mpu.irq(), 5);
  // Counted after the first probe, so even one port access by the second install shows as a
  // difference.
  const uint64_t reads = h.tm.bus.port_reads(), writes = h.tm.bus.port_writes();
  EXPECT_EQ(h.p.mpu.mpu_install(0x330, 7), 1);
  EXPECT_EQ(h.tm.bus.port_reads(), reads);
  EXPECT_EQ(h.tm.bus.port_writes(), writes);
  EXPECT_EQ(h.p.mpu.irq(), 5);
}

TEST(probe, no_interface_shows_not_found_in_a_two_line_box) {
  program_harness h({.card = false});
  h.check([&] {
    EXPECT_EQ(h.p.st.mpu_present_flag, false_flag);
    EXPECT_EQ(h.p.st.message_text, "      MPU co-processor            NOT FOUND");
    // The 43 characters fill one row of 28 and part of a second, so the bottom edge is on row 15 +
    // 2 + 1 = 18.
    EXPECT_EQ(h.p.st.message_box_bottom_row, 18);
    EXPECT_EQ(h.text(15, 4, 30), "╔════════════════════════════╗");
    EXPECT_EQ(h.text(16, 5, 28), "      MPU co-processor      ");
    EXPECT_EQ(h.text(17, 5, 28), "      NOT FOUND             ");
    EXPECT_EQ(h.text(18, 4, 30), "╚════════════════════════════╝");
    EXPECT_EQ(h.attr(16, 10), 78);
    EXPECT_TRUE(main_menu_shown(h));
  });
  EXPECT_FALSE(h.start());
  EXPECT_FALSE(h.p.mpu.installed());
}

TEST(presence, silent_k1_leaves_the_three_line_message_after_two_seconds) {
  program_harness h({.card = true, .k1_attached = true, .k1 = *parse_k1_options("silent")});
  const double started = h.tm.clock.now();
  h.check([&] {
    EXPECT_GE(h.tm.clock.now() - started, 2.0);
    EXPECT_EQ(h.p.st.mpu_present_flag, true_flag);
    EXPECT_EQ(h.p.st.message_box_bottom_row, 19);
    EXPECT_EQ(h.p.st.message_text, "  K1 not Responding...        Make sure that RCV CH =1    and RCV EXCL =ON");
    EXPECT_EQ(h.text(16, 5, 28), "  K1 not Responding...      ");
    EXPECT_EQ(h.text(17, 5, 28), "  Make sure that RCV CH =1  ");
    EXPECT_EQ(h.text(18, 5, 28), "  and RCV EXCL =ON          ");
    EXPECT_EQ(h.text(19, 4, 1), "╚");
  });
  EXPECT_FALSE(h.start());
}

// MIDI Out wired back to In: the request comes back and nothing else.
TEST(presence, a_thru_loop_without_a_k1_is_named_in_a_one_line_box) {
  program_harness h({.card = true, .k1_attached = true, .k1 = *parse_k1_options("echo,silent")});
  h.check([&] {
    EXPECT_EQ(h.p.st.message_text, "  MIDI Out is looped to In!");
    EXPECT_EQ(h.p.st.message_box_bottom_row, 17);
    EXPECT_EQ(h.text(16, 5, 28), "  MIDI Out is looped to In! ");
    EXPECT_EQ(h.text(17, 4, 1), "╚");
    EXPECT_TRUE(main_menu_shown(h));
  });
  EXPECT_FALSE(h.start());
}

TEST(presence, a_k1_behind_a_thru_loop_answers_all_the_same) {
  program_harness h({.card = true, .k1_attached = true, .k1 = *parse_k1_options("echo")});
  // Echo alone still lets the K1 answer, so the returned request must not raise the loop message.
  h.check([&] { EXPECT_EQ(h.p.st.message_text, ""); });
  EXPECT_FALSE(h.start());
}

TEST(presence, answering_k1_shows_no_message_box) {
  program_harness h;
  h.check([&] {
    // Row 15, column 4 is where the box's corner would be: background there.
    EXPECT_EQ(h.text(15, 4, 1), "▄");
    // The row is 19 even with no box drawn, the same as for a three-line message, so this field
    // cannot tell whether a box is on the screen.
    EXPECT_EQ(h.p.st.message_box_bottom_row, 19);
  });
  EXPECT_FALSE(h.start());
}

TEST(start_up, sets_globals_traps_and_tables) {
  program_harness h;
  h.p.st.list_stale_flag = false_flag;
  h.p.st.command_line_send_flag = true_flag;
  h.p.st.message_text = "left over";
  h.prepare();
  const program_state& st = h.p.st;
  EXPECT_EQ(st.list_stale_flag, true_flag);
  EXPECT_EQ(st.command_line_send_flag, false_flag);
  EXPECT_EQ(st.existence_test_flag, false_flag);
  EXPECT_EQ(st.message_text, "");
  EXPECT_EQ(st.name_table.size(), 257u);
  EXPECT_EQ(st.command_line_words.size(), 11u);
  EXPECT_EQ(st.dialog_save_area.size(), 201u);

  struct trap_case {
    key_event key;
    int trap;
  };
  const trap_case traps[] = {
      {special_key(scan::home), trap_home},
      {special_key(scan::end), trap_end},
      {special_key(scan::page_up), trap_page_up},
      {special_key(scan::page_down), trap_page_down},
      {special_key(scan::down), trap_down},
      {special_key(scan::up), trap_up},
      {escape_key(), trap_escape},
      {escape_key(shift_bits::caps_lock), trap_escape_caps},
      {escape_key(shift_bits::num_lock), 0},
      {special_key(scan::home, shift_bits::extended), 0},
      {escape_key(shift_bits::left_shift), 0},
      {special_key(scan::up, shift_bits::scroll_lock), trap_up},
  };
  for (const trap_case& t : traps) {
    EXPECT_EQ(h.p.m.keys.matching_trap(t.key), t.trap) << "scan " << int(t.key.scan) << " shift " << int(t.key.shift);
  }
}

TEST(start_up, monochrome_display_places_the_dialog_the_same_way) {
  program_harness h;
  // Set before start(), so the whole run sees the PC's monochrome text mode.
  h.tm.host.mode = 7;
  h.press(f10()).check([&] {
    EXPECT_TRUE(exit_dialog_shown(h));
    // The dialog's top-left corner is at row 2, column 53.
    EXPECT_EQ(h.text(2, 53, 1), "╔");
    EXPECT_EQ(h.text(8, 78, 1), "╝");
  });
  EXPECT_FALSE(h.start());
}

}  // namespace
}  // namespace k1::testing
