#pragma once
// The K1 block dumps inside a .syx file as other tools and other owners
// write them: any number of System Exclusive messages, of any maker, with
// whatever else a MIDI capture holds between and inside them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace k1 {

// A whole block dump: F0 40 0n 21 00 03 mm bb, 32 records of data bytes
// of the bank's size, F7.
struct syx_block {
  size_t offset = 0;  // of its F0 in the file
  uint8_t channel = 0;
  uint8_t memory_byte = 0;
  uint8_t bank_start_number = 0;
  std::vector<uint8_t> records;  // the 32 records, real-time bytes left out
};

enum class syx_break {
  wrong_length,  // its F7 came early or late
  broken_off,    // a status byte other than F7 ended it
  unended,       // the file ended inside it
};

// A message that begins as a K1 block dump but is not a whole one.
struct syx_broken_block {
  size_t offset = 0;  // of its F0
  uint8_t memory_byte = 0;
  uint8_t bank_start_number = 0;
  syx_break why = syx_break::wrong_length;
  size_t length = 0;    // bytes from F0 on, real-time bytes left out, its F7 counted
  size_t break_at = 0;  // file offset of the byte that broke it off
  uint8_t break_byte = 0;
};

struct syx_contents {
  std::vector<syx_block> blocks;  // in file order
  std::vector<syx_broken_block> broken;
  size_t other_messages = 0;  // System Exclusive of any other kind, skipped
};

// Every message in the bytes. Real-time bytes (F8 to FF) count nowhere;
// bytes outside System Exclusive (channel messages, stray data) are passed
// over; an F0 inside a message breaks it and starts the next.
syx_contents scan_syx(std::span<const uint8_t> file);

}  // namespace k1
