// Standard MIDI Files made by hand: the System Exclusive read out of their
// tracks, the one line for a file we cannot read, and the file export
// writes for a sequencer.
#include "exchange/midi_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "exchange/syx_import.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::factory_block;
using testing::join;

bytes big_endian(uint32_t n, int count) {
  bytes out;
  for (int i = count - 1; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
  return out;
}

bytes chunk(const char (&type)[5], const bytes& body) {
  return join({bytes(type, type + 4), big_endian(uint32_t(body.size()), 4), body});
}

bytes header(uint16_t format, uint16_t tracks) {
  return chunk("MThd", join({big_endian(format, 2), big_endian(tracks, 2), big_endian(96, 2)}));
}

const bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};

bytes track(const bytes& events) { return chunk("MTrk", join({events, end_of_track})); }

// The file's one track with `events`: the first event is at byte 22.
bytes format_0(const bytes& events) { return join({header(0, 1), track(events)}); }

constexpr size_t first_event = 22;

struct message {
  size_t offset;
  bool escape;
  bytes content;
  bool operator==(const message&) const = default;
};

std::vector<message> messages_of(const midi_file_sysex& read) {
  std::vector<message> out;
  for (const midi_sysex& m : read.messages) out.push_back({m.offset, m.escape, m.bytes});
  return out;
}

struct readable_case {
  const char* what;
  bytes file;
  std::vector<message> messages;
};

TEST(midi_file, the_system_exclusive_of_a_file_is_read_out_of_its_tracks) {
  const bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  // A text meta event holding what looks like System Exclusive.
  const bytes text = {0x00, 0xFF, 0x01, 0x05, 0xF0, 0x40, 0x00, 0x21, 0xF7};
  const readable_case cases[] = {
      {"format 0, one message",
       format_0({0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7}),
       {{first_event + 1, false, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}}}},
      {"format 1: a tempo track, then a message in each of two tracks",
       join({header(1, 3), track(join({tempo, text})), track({0x00, 0xF0, 0x02, 0x01, 0xF7}),
             track({0x83, 0x60, 0xF0, 0x02, 0x02, 0xF7})}),
       {{51, false, {0xF0, 0x01, 0xF7}}, {69, false, {0xF0, 0x02, 0xF7}}}},
      {"notes and a program change with running status, kept across a message and a meta event",
       format_0({0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xF0, 0x02, 0x11, 0xF7, 0x00, 0x3C, 0x00, 0x00,
                 0xFF, 0x06, 0x01, 0x41, 0x00, 0x3E, 0x00, 0x00, 0xC5, 0x07, 0x00, 0x08, 0x00, 0xF0, 0x01, 0xF7}),
       {{first_event + 8, false, {0xF0, 0x11, 0xF7}}, {first_event + 29, false, {0xF0, 0xF7}}}},
      {"a message split over an F0 event and two F7 continuations, meta between",
       format_0({0x00, 0xF0, 0x02, 0x43, 0x12, 0x60, 0xF7, 0x01, 0x00, 0x00, 0xFF, 0x06, 0x00, 0x60, 0xF7, 0x02, 0x33,
                 0xF7}),
       {{first_event + 1, false, {0xF0, 0x43, 0x12, 0x00, 0x33, 0xF7}}}},
      {"escape events: a song select and a whole message, as they are",
       format_0({0x00, 0xF7, 0x02, 0xF3, 0x01, 0x00, 0xF7, 0x04, 0xF0, 0x7E, 0x00, 0xF7}),
       {{first_event + 1, true, {0xF3, 0x01}}, {first_event + 6, true, {0xF0, 0x7E, 0x00, 0xF7}}}},
      {"an F7 after a finished message is an escape, not a continuation",
       format_0({0x00, 0xF0, 0x01, 0xF7, 0x00, 0xF7, 0x01, 0xFE}),
       {{first_event + 1, false, {0xF0, 0xF7}}, {first_event + 5, true, {0xFE}}}},
      {"a message with no end, then the next",
       format_0({0x00, 0xF0, 0x02, 0x40, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0xF0, 0x01, 0xF7}),
       {{first_event + 1, false, {0xF0, 0x40, 0x00}}, {first_event + 10, false, {0xF0, 0xF7}}}},
      {"a chunk of another type passed over by its length",
       join({header(1, 1), chunk("XFIH", {0x00, 0xF0, 0x01, 0xF7}), track({0x00, 0xF0, 0x01, 0xF7})}),
       {{first_event + 12 + 1, false, {0xF0, 0xF7}}}},
      {"a header longer than six bytes, a delta time of four bytes",
       join({chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x55, 0x55}),
             track({0xFF, 0xFF, 0xFF, 0x7F, 0xF0, 0x01, 0xF7})}),
       {{first_event + 2 + 4, false, {0xF0, 0xF7}}}},
      {"events after the End of Track are not read",
       join({header(0, 1), chunk("MTrk", join({end_of_track, {0x00, 0xF0, 0x01, 0xF7}}))}),
       {}},
      {"a track without an End of Track ends with its chunk",
       join({header(0, 1), chunk("MTrk", {0x00, 0xF0, 0x01, 0xF7})}),
       {{first_event + 1, false, {0xF0, 0xF7}}}},
      {"no System Exclusive at all", format_0(join({tempo, {0x00, 0x90, 0x3C, 0x40}})), {}},
  };
  for (const readable_case& c : cases) {
    const midi_file_sysex read = read_midi_sysex(c.file);
    EXPECT_EQ(read.problem, "") << c.what;
    EXPECT_EQ(messages_of(read), c.messages) << c.what;
    // In the .syx bytes each message byte stands where the file has it,
    // nothing but real-time bytes between.
    for (size_t i = 0; i < read.syx.size(); ++i) {
      EXPECT_TRUE(read.syx[i] == 0xF8 || read.syx[i] == c.file[i]) << c.what << " byte " << i;
    }
    size_t message_bytes = 0;
    for (const message& m : c.messages) message_bytes += m.content.size();
    EXPECT_EQ(size_t(std::count_if(read.syx.begin(), read.syx.end(), [](uint8_t b) { return b != 0xF8; })),
              message_bytes)
        << c.what;
  }
}

struct unreadable_case {
  const char* what;
  bytes file;
  std::string line;
};

TEST(midi_file, a_file_we_cannot_read_is_one_line_naming_what_and_where) {
  const bytes good_track = track({0x00, 0xF0, 0x01, 0xF7});
  bytes long_track = good_track;
  long_track[7] = 0x20;  // 32 bytes long, with 8 there
  const unreadable_case cases[] = {
      {"empty", {}, "not a Standard MIDI File (it does not begin with MThd)"},
      {"a .syx file", factory_block(0, 0x00), "not a Standard MIDI File (it does not begin with MThd)"},
      {"a header of five bytes", join({chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x00}), good_track}),
       "its header chunk is 5 bytes long, fewer than 6"},
      {"a header running past the end", bytes{'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00},
       "the header chunk at byte 0 runs past the end of the file"},
      {"format 2", join({header(2, 1), good_track}), "a MIDI file of format 2, not 0 or 1"},
      {"a track chunk running past the end", join({header(0, 1), long_track}),
       "the track chunk at byte 14 runs past the end of the file"},
      {"a chunk of another type running past the end",
       join({header(0, 1), good_track, bytes{'X', 'F', 'I', 'H', 0, 0, 1, 0, 0}}),
       "a chunk at byte 30 runs past the end of the file"},
      {"a file ending inside a chunk header", join({header(0, 1), good_track, bytes{'M', 'T', 'r'}}),
       "the file ends inside a chunk header at byte 30"},
      {"a delta time of five bytes", format_0({0x80, 0x80, 0x80, 0x80, 0x00, 0xF0, 0x01, 0xF7}),
       "a variable-length number at byte 22 is longer than 4 bytes"},
      {"a message length of five bytes", format_0({0x00, 0xF0, 0x81, 0x81, 0x81, 0x81, 0x01, 0xF7}),
       "a variable-length number at byte 24 is longer than 4 bytes"},
      {"running status with none set", format_0({0x00, 0x3C, 0x40}),
       "the data byte at byte 23 needs a running status, and none is set"},
      {"a message longer than its track", join({header(0, 1), chunk("MTrk", {0x00, 0xF0, 0x05, 0x01, 0xF7})}),
       "the track chunk at byte 14 ends inside the event at byte 22"},
      {"a note missing its velocity", join({header(0, 1), chunk("MTrk", {0x00, 0x90, 0x3C})}),
       "the track chunk at byte 14 ends inside the event at byte 22"},
      {"a meta event missing its length", join({header(0, 1), chunk("MTrk", {0x00, 0xFF, 0x2F})}),
       "the track chunk at byte 14 ends inside the event at byte 22"},
      {"a track ending after a delta time", join({header(0, 1), chunk("MTrk", {0x00, 0xF0, 0x01, 0xF7, 0x81})}),
       "the track chunk at byte 14 ends inside the event at byte 26"},
      {"a status a file does not hold", format_0({0x00, 0xF4}),
       "the event at byte 23 has status F4, which a MIDI file does not hold"},
  };
  for (const unreadable_case& c : cases) {
    const midi_file_sysex read = read_midi_sysex(c.file);
    EXPECT_EQ(read.problem, c.line) << c.what;
    EXPECT_TRUE(read.messages.empty()) << c.what;
    EXPECT_TRUE(read.syx.empty()) << c.what;
  }
}

TEST(midi_file, a_block_split_over_continuations_imports_and_a_fault_names_the_byte_of_the_mid_file) {
  const bytes block = factory_block(1, 0x20);
  const auto part = [&](size_t from, size_t to) {
    return bytes(block.begin() + std::ptrdiff_t(from), block.begin() + std::ptrdiff_t(to));
  };
  // F0 with 1000 bytes, then 1000 and the rest as continuations, a note between.
  const bytes events = join({{0x00, 0xF0, 0x87, 0x68},
                             part(1, 1001),
                             {0x10, 0x90, 0x3C, 0x40},
                             {0x00, 0xF7, 0x87, 0x68},
                             part(1001, 2001),
                             {0x00, 0xF7, 0x86, 0x38},
                             part(2001, 2825)});
  const midi_file_sysex read = read_midi_sysex(format_0(events));
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.messages.size(), 1u);
  EXPECT_EQ(read.messages[0].bytes, block);
  EXPECT_EQ(bank_file_from_syx(read.syx).bank_file, factory_bank_file(1, 0x20));

  // Cut short: the F7 of the last piece left out.
  const bytes cut = join({{0x00, 0xF0, 0x87, 0x68}, part(1, 1001), {0x00, 0xF7, 0x87, 0x68}, part(1001, 2001)});
  const syx_import short_one = bank_file_from_syx(read_midi_sysex(format_0(cut)).syx);
  EXPECT_EQ(short_one.problem, "the e block dump at byte 23 has no end: the file ends inside it");
}

TEST(midi_file, export_writes_one_track_with_a_second_of_rest_before_each_block_after_the_first) {
  const auto block_event = [](uint8_t delta_high, uint8_t delta_low, const bytes& block, bytes length) {
    bytes delta = delta_high == 0 ? bytes{delta_low} : bytes{delta_high, delta_low};
    return join({delta, {0xF0}, length, bytes(block.begin() + 1, block.end())});
  };
  const bytes single_length = {0x96, 0x08};                        // 2824, the block after its F0
  const bytes multi_length = {0x93, 0x08};                         // 2440
  const bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500000 us a quarter: 120 a minute
  const auto file = [&](const bytes& events) {
    return join({chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0}),  // format 0, one track, 480 a quarter
                 chunk("MTrk", join({tempo, events, end_of_track}))});
  };
  // 960 ticks at 480 a quarter and 120 quarters a minute: one second.
  const bytes all_data = file(join({block_event(0, 0, factory_block(1, 0x00), single_length),
                                    block_event(0x87, 0x40, factory_block(1, 0x20), single_length),
                                    block_event(0x87, 0x40, factory_block(1, 0x40), multi_length)}));
  const std::optional<bank_image> image = read_bank_image(factory_all_data_file(1));
  ASSERT_TRUE(image);
  EXPECT_EQ(midi_file_from_bank(*image), all_data);

  const std::optional<bank_image> multi = read_bank_image(factory_bank_file(0, 0x40));
  ASSERT_TRUE(multi);
  EXPECT_EQ(midi_file_from_bank(*multi), file(block_event(0, 0, factory_block(0, 0x40), multi_length)));
}

TEST(midi_file, read_back_what_export_writes_gives_every_kind_of_bank_again) {
  for (const bytes& bank :
       {factory_bank_file(0, 0x00), factory_bank_file(0, 0x20), factory_bank_file(1, 0x00), factory_bank_file(1, 0x20),
        factory_bank_file(0, 0x40), factory_bank_file(1, 0x40), factory_all_data_file(0), factory_all_data_file(1)}) {
    const std::optional<bank_image> image = read_bank_image(bank);
    ASSERT_TRUE(image);
    const midi_file_sysex read = read_midi_sysex(midi_file_from_bank(*image));
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.messages.size(), image->blocks.size());
    EXPECT_EQ(bank_file_from_syx(read.syx).bank_file, bank);
  }
}

TEST(midi_file, a_mid_name_is_known_in_any_case) {
  for (const char* name : {"a.mid", "FACTORY.MID", "dir.syx/b.Mid"}) EXPECT_TRUE(is_midi_file_name(name)) << name;
  for (const char* name : {"a.midi", "a.syx", "mid", "a.mid.k1", "a.mi"}) EXPECT_FALSE(is_midi_file_name(name)) << name;
}

}  // namespace
}  // namespace k1
