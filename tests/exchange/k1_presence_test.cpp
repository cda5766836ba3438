#include "exchange/k1_presence.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace k1 {
namespace {

using testing::exchange_fixture;
using bytes = std::vector<uint8_t>;

const bytes k1_answer = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};
// Three rows of 28 characters run together. Each starts with two blanks, so the words of the
// second row begin at offset 30 and those of the third at 58.
const std::string silent_text = "  K1 not Responding...        Make sure that RCV CH =1    and RCV EXCL =ON";

struct presence : exchange_fixture {
  presence_outcome ask() {
    started = tm.clock.now();
    return check_k1_presence(p.mpu, p.m);
  }
  double took() const { return tm.clock.now() - started; }
  double started = 0.0;
};

TEST_F(presence, an_answering_k1_leaves_no_message_and_no_input) {
  link.on_message = [this](const bytes&, double sent_at) { link.reply(sent_at + 0.002, k1_answer); };
  EXPECT_EQ(ask(), presence_outcome::answered);
  EXPECT_EQ(link.sent_bytes(), (bytes{0xF0, 0x40, 0x00, 0x60, 0xF7}));
  EXPECT_EQ(presence_report(presence_outcome::answered).text, "");
  EXPECT_LT(took(), 0.1);
  // Nothing of the answer is left for the next exchange to trip over.
  testing::run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.1);
  EXPECT_EQ(p.mpu.count(), 0);
}

TEST_F(presence, a_silent_k1_gets_the_three_line_message_after_two_seconds) {
  EXPECT_EQ(ask(), presence_outcome::silent);
  EXPECT_EQ(presence_report(presence_outcome::silent).text, silent_text);
  EXPECT_EQ(presence_report(presence_outcome::silent).bottom_row, 19);
  // Both limits matter: the two seconds must be waited out in full, and no second wait may follow
  // them.
  EXPECT_GE(took(), 2.0);
  EXPECT_LT(took(), 2.1);
}

// What comes instead of the answer, within the two seconds.
struct instead_case {
  const char* name;
  bytes bytes_back;
  presence_outcome outcome;
};

// GoogleTest finds this function by its name and shows the case's name on a failure, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const instead_case& c, std::ostream* os) { *os << c.name; }

class instead_of_the_answer : public presence, public ::testing::WithParamInterface<instead_case> {};

// In the cut-off case the 90 breaks the answer off after its 61, so the data bytes behind it
// cannot complete it and the K1 counts as silent.
TEST_P(instead_of_the_answer, decides_what_the_k1_is_taken_for) {
  link.on_message = [this](const bytes&, double sent_at) { link.reply(sent_at + 0.002, GetParam().bytes_back); };
  EXPECT_EQ(ask(), GetParam().outcome);
}

bytes joined(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const bytes our_request = {0xF0, 0x40, 0x00, 0x60, 0xF7};

INSTANTIATE_TEST_SUITE_P(
    all, instead_of_the_answer,
    ::testing::Values(
        // A thru loop: our own request comes back, and nothing else.
        instead_case{"our_request_read_back", our_request, presence_outcome::looped},
        instead_case{
            "our_request_with_real_time_bytes", {0xF0, 0xFE, 0x40, 0x00, 0xF8, 0x60, 0xF7}, presence_outcome::looped},
        // A loop with the K1 on it: its answer still counts.
        instead_case{"our_request_then_the_answer", joined(our_request, k1_answer), presence_outcome::answered},
        instead_case{"active_sensing_only", bytes(200, 0xFE), presence_outcome::silent},
        instead_case{"a_lone_f0", {0xF0}, presence_outcome::silent},
        instead_case{"the_answer_cut_off", {0xF0, 0x40, 0x00, 0x61, 0x90, 0x40, 0x00}, presence_outcome::silent},
        instead_case{"another_makers_message", {0xF0, 0x43, 0x10, 0x01, 0xF7}, presence_outcome::silent},
        instead_case{"the_answer_with_sensing_inside",
                     {0xFE, 0xF0, 0x40, 0xFE, 0x00, 0x61, 0x00, 0x03, 0xF7},
                     presence_outcome::answered}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A link far faster than MIDI delivering a flood of clock bytes in bursts,
// the K1 answering somewhere inside it: whatever the alignment, the answer
// is found within the two seconds. The card gives up clock bytes for the
// answer's bytes, which neither are lost nor wait behind the flood.
TEST_F(presence, an_answer_amid_a_flood_of_clock_bytes_is_found_at_every_alignment) {
  constexpr size_t flood = 500000;
  constexpr size_t burst = 4096;
  constexpr double burst_gap = 0.005;
  constexpr size_t whole_bursts = flood / burst;
  const double flood_length = double(whole_bursts) * burst_gap;
  // The answer in the stream at the time it is sent, the flood around it.
  link.on_message = [this](const bytes&, double sent_at) { link.arrive(sent_at + 0.052, k1_answer); };
  for (int alignment = 0; alignment < 27; ++alignment) {
    const double now = tm.clock.now();
    const double flood_start = now + 0.054 - flood_length * (double(alignment) + 0.5) / 27.0;
    for (size_t sent = 0; sent < flood; sent += burst) {
      const size_t bursts_before = sent / burst;
      const double at = flood_start + double(bursts_before) * burst_gap;
      if (at >= now) link.arrive(at, bytes(burst, 0xF8), 0.0);
    }
    EXPECT_EQ(ask(), presence_outcome::answered) << "flood from " << flood_start - now << " s";
    testing::run_bus_until(tm.clock, tm.bus, flood_start + flood_length + 3.0);
    p.mpu.mpu_clear_input();
  }
}

TEST(presence_messages, name_the_loop_on_one_line) {
  const k1_message looped = presence_report(presence_outcome::looped);
  EXPECT_EQ(looped.text, "  MIDI Out is looped to In!");
  EXPECT_EQ(looped.bottom_row, 17);
  // The text is 27 characters long, two leading blanks included, so it has no room to grow.
  EXPECT_LE(looped.text.size(), 27u);
}

}  // namespace
}  // namespace k1
