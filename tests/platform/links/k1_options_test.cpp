#include <gtest/gtest.h>

#include "platform/links/emulated_k1.h"

namespace k1 {
namespace {

struct options_case {
  // When this is false, expected is left as {} and never compared.
  const char* text;
  bool valid;
  k1_options expected;
};

// The parameter is a plain function pointer, so the lambdas in the table can't capture anything.
// Fields that change leaves alone keep their defaults.
k1_options with(void (*change)(k1_options&)) {
  k1_options o;
  change(o);
  return o;
}

TEST(k1_options, the_option_text_gives_the_options_or_nothing) {
  const options_case cases[] = {
      {"", true, k1_options{}},
      {"nocard", true, with([](k1_options& o) { o.card = false; })},
      {"protect", true, with([](k1_options& o) { o.protect = true; })},
      {"silent", true, with([](k1_options& o) { o.silent = true; })},
      {"sensing", true, with([](k1_options& o) { o.sensing = true; })},
      {"fast", true, with([](k1_options& o) { o.fast = true; })},
      {"stall=0", true, with([](k1_options& o) { o.stall = 0; })},
      {"stall=100", true, with([](k1_options& o) { o.stall = 100; })},
      {"irq=5", true, with([](k1_options& o) { o.irq = 5; })},
      {"irq=7", true, with([](k1_options& o) { o.irq = 7; })},
      {"burst=0", true, k1_options{}},
      {"burst=500000", true, with([](k1_options& o) { o.burst = 500000; })},
      {"sensing,burst=3", true, with([](k1_options& o) {
         o.sensing = true;
         o.burst = 3;
       })},
      {"nocard,protect,stall=9,irq=3,fast,sensing,silent", true, with([](k1_options& o) {
         o.card = false;
         o.protect = o.fast = o.sensing = o.silent = true;
         o.stall = 9;
         o.irq = 3;
       })},
      {"irq=2,irq=5", true, with([](k1_options& o) { o.irq = 5; })},
      {"wrongbank", true, with([](k1_options& o) { o.wrong_bank = true; })},
      {"echo", true, with([](k1_options& o) { o.echo = true; })},
      {"badrecord=1", true, with([](k1_options& o) { o.bad_record = 1; })},
      {"badrecord=32", true, with([](k1_options& o) { o.bad_record = 32; })},
      {"late=0", true, with([](k1_options& o) { o.late_ms = 0; })},
      {"late=60000", true, with([](k1_options& o) { o.late_ms = 60000; })},
      {"echo,silent,late=1500,badrecord=12,wrongbank", true, with([](k1_options& o) {
         o.echo = o.silent = o.wrong_bank = true;
         o.late_ms = 1500;
         o.bad_record = 12;
       })},
      {"panel=I:A-1", true, with([](k1_options& o) { o.panel = 0; })},
      {"panel=i:D-8", true, with([](k1_options& o) { o.panel = 63; })},
      {"panel=ME:A-2,fast", true, with([](k1_options& o) {
         o.panel = 65;
         o.panel_memory = 1;
         o.fast = true;
       })},
      {"panel=M:A-1", false, {}},
      {"panel=I:A-9", false, {}},
      {"panel=", false, {}},
      {"panel", false, {}},
      {"badrecord=0", false, {}},
      {"badrecord=33", false, {}},
      {"badrecord", false, {}},
      {"late=-1", false, {}},
      {"late=60001", false, {}},
      {"late", false, {}},
      {"echo=1", false, {}},
      {"wrong", false, {}},
      {"card", false, {}},
      {"NOCARD", false, {}},
      {"nocard,", false, {}},
      {",nocard", false, {}},
      {"nocard protect", false, {}},
      {"stall", false, {}},
      {"stall=", false, {}},
      {"stall=-1", false, {}},
      {"stall=12x", false, {}},
      {"stall=99999999999999999999999", false, {}},
      {"irq=1", false, {}},
      {"irq=4", false, {}},
      {"irq=8", false, {}},
      {"irq=", false, {}},
      {"burst", false, {}},
      {"burst=-5", false, {}},
      {"fast=1", false, {}},
      {"speed=2", false, {}},
  };
  for (const options_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<k1_options> o = parse_k1_options(c.text);
    ASSERT_EQ(o.has_value(), c.valid);
    if (!o) continue;
    EXPECT_EQ(o->card, c.expected.card);
    EXPECT_EQ(o->protect, c.expected.protect);
    EXPECT_EQ(o->silent, c.expected.silent);
    EXPECT_EQ(o->stall, c.expected.stall);
    EXPECT_EQ(o->sensing, c.expected.sensing);
    EXPECT_EQ(o->irq, c.expected.irq);
    EXPECT_EQ(o->fast, c.expected.fast);
    EXPECT_EQ(o->wrong_bank, c.expected.wrong_bank);
    EXPECT_EQ(o->bad_record, c.expected.bad_record);
    EXPECT_EQ(o->echo, c.expected.echo);
    EXPECT_EQ(o->late_ms, c.expected.late_ms);
    EXPECT_EQ(o->burst, c.expected.burst);
    EXPECT_EQ(o->panel, c.expected.panel);
    EXPECT_EQ(o->panel_memory, c.expected.panel_memory);
  }
}

}  // namespace
}  // namespace k1
