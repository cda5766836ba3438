// Which link a run gets for its options, and how a link that cannot be
// had is named to the user.
#include "platform/pc/link_choice.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/bus/mpu401_card.h"
#include "platform/clock/clock.h"
#include "platform/pc/pc_parts.h"

namespace k1 {
namespace {

// Keeps K1TONQUILL_MIDI as it was around a test.
struct environment_kept {
  // The text is copied because a later setenv can invalidate the pointer getenv returned. `had`
  // keeps a variable set to nothing apart from one that was not set.
  environment_kept() {
    if (const char* v = getenv("K1TONQUILL_MIDI")) value = v, had = true;
  }
  // Runs on leaving the test even if an expectation failed, so the changed variable doesn't leak
  // into later tests of the same process.
  ~environment_kept() {
    if (had) {
      setenv("K1TONQUILL_MIDI", value.c_str(), 1);
    } else {
      unsetenv("K1TONQUILL_MIDI");
    }
  }
  std::string value;
  bool had = false;
};

// The third field holds the emulation options. Left empty it gives interrupt 2 and a paced link;
// "fast,irq=5" changes both, with the parts separated by a comma.
TEST(link_choice, the_emulated_k1_takes_its_card_settings_from_its_options) {
  const virtual_clock time;
  const chosen_side plain = choose_midi_side({midi_choice::emulate, "", ""}, time);
  ASSERT_TRUE(plain.side);
  EXPECT_NE(plain.side->link, nullptr);
  EXPECT_EQ(plain.side->irq, 2);
  EXPECT_TRUE(plain.side->paced);
  const chosen_side fast = choose_midi_side({midi_choice::emulate, "", "fast,irq=5"}, time);
  ASSERT_TRUE(fast.side);
  EXPECT_EQ(fast.side->irq, 5);
  EXPECT_FALSE(fast.side->paced);
}

// Both failures leave `side` empty, but only options that can't be parsed set `bad_usage`; a
// well-formed request for an absent port does not. The message starts with whatever named the
// port, the option or the variable.
TEST(link_choice, what_cannot_be_had_is_one_line_naming_the_port_as_the_user_did) {
  const environment_kept kept;
  const virtual_clock time;
  const chosen_side bad = choose_midi_side({midi_choice::emulate, "", "loud"}, time);
  EXPECT_FALSE(bad.side);
  EXPECT_TRUE(bad.bad_usage);
  EXPECT_EQ(bad.problem, "bad emulation options \"loud\" (see --help)");

  const chosen_side missing = choose_midi_side({midi_choice::port, "/nowhere/ttyUSB9", ""}, time);
  EXPECT_FALSE(missing.side);
  EXPECT_FALSE(missing.bad_usage);
  EXPECT_EQ(missing.problem, "--midi /nowhere/ttyUSB9: no such file");

  setenv("K1TONQUILL_MIDI", "/nowhere/ttyUSB8", 1);
  // A default choice names no port, so the variable decides.
  const chosen_side from_environment = choose_midi_side({}, time);
  EXPECT_FALSE(from_environment.side);
  EXPECT_EQ(from_environment.problem, "K1TONQUILL_MIDI=/nowhere/ttyUSB8: no such file");
  // --midi wins over the variable.
  EXPECT_EQ(choose_midi_side({midi_choice::port, "/nowhere/other", ""}, time).problem,
            "--midi /nowhere/other: no such file");
}

// The card exists only when the side carries a link, and draining has to work in both cases.
TEST(link_choice, parts_put_a_card_in_front_of_a_link_and_none_without_one) {
  const virtual_clock time;
  // The side is moved out of the temporary result, which lives until the end of this full
  // expression.
  pc_parts with_link(time, std::move(*choose_midi_side({midi_choice::emulate, "", ""}, time).side));
  EXPECT_TRUE(with_link.has_card());
  // The card answers at its port.
  with_link.bus().write_port(card_port + 1, mpu401::command_reset);
  // The reset went to the port one above the base; its acknowledgement is read back at the base
  // port itself.
  EXPECT_EQ(with_link.bus().read_port(card_port), mpu401::acknowledge);
  with_link.drain_link();

  // A default side has no link, so the parts are built without a card.
  pc_parts without(time, midi_side{});
  EXPECT_FALSE(without.has_card());
  without.drain_link();
}

}  // namespace
}  // namespace k1
