#pragma once
// Standard MIDI Files (.mid), as the synth's maker hands out its factory
// sounds for a sequencer to play to the K1: read for the System Exclusive
// their tracks carry, written as one track a sequencer plays to the K1.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank_layout.h"

namespace k1 {

// One System Exclusive message of the file: an F0 event with the F7
// continuation events that follow it, joined (F0 first, normally F7
// last), or an escape event: an F7 event that continues nothing, its
// bytes as they are, whatever they are.
struct midi_sysex {
  size_t offset = 0;  // of its first event's status byte in the file
  bool escape = false;
  std::vector<uint8_t> bytes;
};

// What a file holds, or the one line saying why it is no Standard MIDI
// File we read ("a track chunk runs past the end of the file"); then
// `messages` and `syx` are empty.
struct midi_file_sysex {
  std::vector<midi_sysex> messages;  // track after track, in file order
  // The messages as a .syx file holds them, each byte at its offset in the
  // .mid file: everything else (lengths, delta times, meta events, channel
  // messages, chunk headers) stands as the real-time byte F8, which every
  // reader of .syx files passes over, so whatever a reader says about a
  // byte names the byte of the .mid file.
  std::vector<uint8_t> syx;
  std::string problem;
};

// Format 0 or 1; chunks of another type are passed over by their length.
// Meta events and channel messages (with running status) are skipped. The
// work is bounded by the file's length.
midi_file_sysex read_midi_sysex(std::span<const uint8_t> file);

// The ticks of a quarter note, and the tempo written at the start: a
// one-second rest is `rest_ticks`.
constexpr uint16_t midi_division = 480;
constexpr uint32_t midi_tempo_microseconds = 500000;  // 120 beats a minute
constexpr uint32_t rest_ticks = 960;

// A format-0 file of one track: the tempo, then one System Exclusive event
// a block dump as the K1 takes it (the bank's .syx), a one-second rest
// before each block after the first, so the K1 has stored one before the
// next arrives, and the End of Track.
std::vector<uint8_t> midi_file_from_bank(const bank_image& image);

// Whether a file of this name is a Standard MIDI File: .mid in any case.
bool is_midi_file_name(std::string_view name);

}  // namespace k1
