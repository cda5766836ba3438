// `library` with no command word: the browser's door is opened with the
// options that choose the MIDI side and the catalogue --library names.
#include <gtest/gtest.h>

#include <stdexcept>

#include "library/catalogue.h"
#include "library_fixture.h"

namespace k1::testing {
namespace {

using browsing = library_test;

TEST_F(browsing, the_door_gets_the_link_options_and_the_catalogue_and_its_status_is_the_runs) {
  ASSERT_EQ(run({"add", write("A.K1", bank_file_of(0, 0, named_records("Pad", patch_kind::single, 1)))}).status, 0);
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> link_options;
  } cases[] = {
      {{}, {}},
      {{"--emulate"}, {"--emulate"}},
      {{"--emulate=card"}, {"--emulate=card"}},
      {{"--midi", "hw:1"}, {"--midi", "hw:1"}},
      {{"--midi=hw:2"}, {"--midi", "hw:2"}},
  };
  for (const auto& c : cases) {
    library_context l = context();
    std::vector<std::string> given;
    long long patches = -1;
    l.open_browser = [&](const browser_start& start, catalogue& cat) {
      given = start.link_options;
      patches = cat.patch_count();
      return 7;
    };
    const command_result r = run_with(l, c.words);
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(given, c.link_options);
    EXPECT_EQ(patches, 32);
  }
}

TEST_F(browsing, the_door_gets_where_enter_plays_and_a_slot_it_cannot_play_never_opens_it) {
  const struct {
    std::vector<std::string> words;
    std::optional<std::string> at;  // as k1_slot_text names it
    uint8_t channel;
  } cases[] = {
      {{}, std::nullopt, 0},
      {{"--at", "I:C-3", "--channel", "16"}, "I:C-3", 15},
      {{"--at=MI:A-1"}, "MI:A-1", 0},
      {{"--channel", "2"}, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    library_context l = context();
    std::optional<browser_start> given;
    l.open_browser = [&](const browser_start& start, catalogue&) {
      given = start;
      return 0;
    };
    const command_result r = run_with(l, c.words);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(given);
    EXPECT_EQ(given->audition_at ? std::optional(k1_slot_text(*given->audition_at)) : std::nullopt, c.at);
    EXPECT_EQ(given->audition_channel, c.channel);
  }
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--at", "E:A-1"}, std::vector<std::string>{"--at", "i:Z-9"},
        std::vector<std::string>{"--channel", "0"}, std::vector<std::string>{"--channel", "17"}}) {
    library_context l = context();
    bool opened = false;
    l.open_browser = [&](const browser_start&, catalogue&) {
      opened = true;
      return 0;
    };
    EXPECT_EQ(run_with(l, words).status, 2) << words[0] << " " << words[1];
    EXPECT_FALSE(opened);
  }
}

TEST_F(browsing, a_failure_of_the_full_screen_is_its_own_line_and_status_1) {
  library_context l = context();
  l.open_browser = [](const browser_start&, catalogue&) -> int {
    throw std::runtime_error("the terminal: no such device");
  };
  const command_result r = run_with(l, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: the terminal: no such device\n");
}

TEST_F(browsing, words_that_are_no_command_and_no_link_option_never_open_it) {
  library_context l = context();
  bool opened = false;
  l.open_browser = [&](const browser_start&, catalogue&) {
    opened = true;
    return 0;
  };
  EXPECT_EQ(run_with(l, {"--json"}).status, 2);
  EXPECT_EQ(run_with(l, {"frobnicate"}).status, 2);
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace k1::testing
