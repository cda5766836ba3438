#pragma once
// Fetching one bank from the K1: the block requests, the dumps checked on
// their way in, and the bank file's bytes made of them.
#include <cstdint>
#include <span>
#include <vector>

#include "exchange/bank_kinds.h"
#include "exchange/exchange_report.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"

namespace k1 {

struct receive_request {
  uint8_t channel = 0;
  uint8_t memory_byte = 0;
  uint8_t bank_start_number = 0;  // a Single or Multi bank; All Data asks for 00, 20, 40
  bool all_data = false;
  // Where the blocks are gathered. The byte after the last block is the
  // file's trailing byte, so a caller that keeps its area from one receive
  // to the next gets the trailing bytes of the bank files of old. An area
  // too small for the bank and that byte is not used: a fresh one is.
  std::span<uint8_t> area = {};
  progress_fn progress = {};
};

enum class receive_outcome {
  received,
  no_interface,   // no MPU-401 (set by the caller; nothing was asked)
  silent,         // nothing came
  stalled,        // a message began and stopped coming
  looped,         // only our own request came back
  not_a_k1_dump,  // only other messages came
  too_long,       // the dump asked for would not fit its area
  data_lost,      // the dump asked for was broken off, or bytes were lost
  bad_data,       // a record's checksum was wrong, and again when asked once more
};

struct receive_result {
  receive_outcome outcome = receive_outcome::silent;
  // Received: the bank file, the program's own header on the K1's blocks
  // and the trailing byte.
  std::vector<uint8_t> bank;
  uint8_t memory_byte = 0;
  bool all_data = false;
  // Bad data: the block's bank and the first bad record in it (0 to 31).
  uint8_t bad_bank_start = 0;
  int bad_record = -1;
};

// The request for a bank of `kind`, on channel 0 into an area of its own.
receive_request receive_request_for(const bank_kind& kind);

receive_result receive_bank(mpu_driver& mpu, machine& m, const receive_request& request);

// The message for a result; an empty text for a bank received.
k1_message receive_report(const receive_result& result);

}  // namespace k1
