// The System Exclusive reader, as a table of byte streams and the events
// they give, each event with the bytes it was about.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange/sysex_reader.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

struct reported {
  sysex_event event;
  bytes message;
  // gtest compares whole lists of these, so an event with the right kind but the wrong bytes fails
  // too.
  bool operator==(const reported&) const = default;
};

void PrintTo(const reported& r, std::ostream* os) {
  // Indexed by the enumerator's value, so the order has to follow sysex_event. A new event needs
  // its name here, or the index runs past the end.
  static const char* const names[] = {"none", "message", "broken", "too_long"};
  *os << names[int(r.event)] << " of " << r.message.size() << " bytes";
}

std::vector<reported> events_of(const bytes& stream) {
  // A fresh reader for each stream, so no state passes from one case to the next.
  sysex_reader reader;
  std::vector<reported> out;
  for (uint8_t b : stream) {
    const sysex_event e = reader.feed(b);
    // The bytes are copied before the next feed, so each event keeps what the reader held when it
    // was reported.
    if (e != sysex_event::none) out.push_back({e, bytes(reader.last().begin(), reader.last().end())});
  }
  return out;
}

bytes joined(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// F0, data bytes, F7: `length` in all.
bytes message_of_length(size_t length) {
  // length must be at least 2. With 1 the first and last byte are the same one, and the F7 would
  // overwrite the F0.
  bytes m(length, 0x11);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

// F0 and data bytes, `length` in all, not ended.
bytes opening(size_t length) {
  bytes m(length, 0x11);
  m.front() = 0xF0;
  return m;
}

const bytes answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7};

struct stream_case {
  const char* name;
  bytes stream;
  std::vector<reported> expected;
};

class reader_streams : public ::testing::TestWithParam<stream_case> {};

// The whole list is compared, so an event too many, or one in the wrong order, fails as well.
TEST_P(reader_streams, give_their_events) { EXPECT_EQ(events_of(GetParam().stream), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    table, reader_streams,
    ::testing::Values(
        stream_case{"one_message", answer, {{sysex_event::message, answer}}},
        stream_case{"bytes_before_and_after_are_no_message",
                    joined({{0x90, 0x3C, 0x40, 0x11, 0xF7}, answer, {0x80, 0x3C, 0x00, 0xF7}}),
                    {{sysex_event::message, answer}}},
        stream_case{"real_time_bytes_inside_are_left_out",
                    {0xF8, 0xF0, 0xFE, 0x40, 0x00, 0xFA, 0x40, 0xFF, 0x00, 0x03, 0xF9, 0xFB, 0xFC, 0xFD, 0xF7},
                    {{sysex_event::message, answer}}},
        stream_case{"only_real_time_bytes", {0xFE, 0xF8, 0xFE, 0xFF}, {}},
        stream_case{"an_f0_inside_breaks_it_and_starts_the_next",
                    joined({{0xF0, 0x43, 0x10}, answer}),
                    {{sysex_event::broken, {0xF0, 0x43, 0x10}}, {sysex_event::message, answer}}},
        stream_case{"two_f0_in_a_row",
                    {0xF0, 0xF0, 0x01, 0xF7},
                    {{sysex_event::broken, {0xF0}}, {sysex_event::message, {0xF0, 0x01, 0xF7}}}},
        stream_case{"a_stray_status_byte_breaks_it_off_and_what_follows_is_none",
                    {0xF0, 0x40, 0x00, 0x90, 0x3C, 0x40, 0xF7},
                    {{sysex_event::broken, {0xF0, 0x40, 0x00}}}},
        stream_case{"system_common_bytes_break_it_too",
                    {0xF0, 0x40, 0xF3, 0x01, 0xF7, 0xF0, 0x40, 0xF6},
                    {{sysex_event::broken, {0xF0, 0x40}}, {sysex_event::broken, {0xF0, 0x40}}}},
        stream_case{"an_unterminated_message_reports_nothing", {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00}, {}},
        stream_case{"an_empty_message", {0xF0, 0xF7}, {{sysex_event::message, {0xF0, 0xF7}}}},
        stream_case{"a_message_of_the_limit_is_whole",
                    message_of_length(longest_sysex_message),
                    {{sysex_event::message, message_of_length(longest_sysex_message)}}},
        stream_case{"one_byte_more_is_too_long_once_and_skipped_to_its_f7",
                    joined({message_of_length(longest_sysex_message + 1), answer}),
                    {{sysex_event::too_long, opening(longest_sysex_message - 1)}, {sysex_event::message, answer}}},
        stream_case{"far_too_long_is_reported_once",
                    joined({message_of_length(3 * longest_sysex_message), answer}),
                    {{sysex_event::too_long, opening(longest_sysex_message - 1)}, {sysex_event::message, answer}}},
        stream_case{"an_f0_ends_the_skipping_and_starts_the_next",
                    joined({opening(longest_sysex_message + 4), answer}),
                    {{sysex_event::too_long, opening(longest_sysex_message - 1)}, {sysex_event::message, answer}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(reader, a_status_byte_ends_the_skipping_of_a_too_long_message_without_a_second_report) {
  bytes stream = message_of_length(longest_sysex_message + 3);
  // Replaces the closing F7, so the 90 comes while the surplus data bytes are being skipped. It
  // must not add a broken event to the too_long already given, and the 01 F7 after it belong to no
  // message.
  stream.back() = 0x90;
  stream.push_back(0x01);
  stream.push_back(0xF7);
  stream.insert(stream.end(), answer.begin(), answer.end());
  const auto events = events_of(stream);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, sysex_event::too_long);
  EXPECT_EQ(events[1], (reported{sysex_event::message, answer}));
}

TEST(reader, says_whether_a_message_is_under_way) {
  sysex_reader reader;
  EXPECT_FALSE(reader.inside_message());
  reader.feed(0xF0);
  EXPECT_TRUE(reader.inside_message());
  // Active Sensing may come in the middle of a message and must leave it open.
  reader.feed(0xFE);
  EXPECT_TRUE(reader.inside_message());
  reader.feed(0xF7);
  EXPECT_FALSE(reader.inside_message());
  reader.feed(0xF0);
  // Clearing drops the message just opened. The 01 and F7 fed next therefore give no event, where
  // without the clear the F7 would have completed a message.
  reader.clear();
  EXPECT_FALSE(reader.inside_message());
  EXPECT_EQ(reader.feed(0x01), sysex_event::none);
  EXPECT_EQ(reader.feed(0xF7), sysex_event::none);
}

}  // namespace
}  // namespace k1
