#pragma once
// Sending a bank (or, from the command line, any System Exclusive file)
// to the K1 and hearing its answer to every block.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exchange/bank_layout.h"
#include "exchange/exchange_report.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"

namespace k1 {

// The K1's second of rest after each inner block of an All Data bank.
constexpr double default_block_pause = 1.0;

// Where a bank goes when the menus send it.
struct send_target {
  uint8_t memory_byte = 0;
  uint8_t bank_start_number = 0;  // Single and Multi banks only
};

struct send_request {
  // Every byte that goes out, in order. The blocks lie back to back from
  // the start; bytes after the last block's end go out right after it.
  std::vector<uint8_t> bytes;
  // One past the last byte of each block. The K1 answers each block, and
  // rests after each of the first two that are not the last.
  std::vector<size_t> block_ends;
  // From the menus: the target's memory goes into every block's header,
  // its bank into a lone block's. The command line sends the bytes as
  // they are.
  std::optional<send_target> target;
  double pause_seconds = default_block_pause;
  uint8_t channel = 0;  // of the K1's answers
  progress_fn progress = {};
};

// A bank as it goes out: its blocks, its bytes with real-time bytes left
// out, the target's header bytes when there is one.
send_request bank_send_request(const bank_image& bank, std::optional<send_target> target = std::nullopt);
// Any System Exclusive file as it stands (its first byte F0, at most the
// longest message long): up to three blocks, split after the first two
// F7 bytes below offset 7999 of a file longer than 8000 bytes, as the
// blocks of an All Data bank lie. Nothing for any other file.
std::optional<send_request> sysex_file_send_request(std::span<const uint8_t> file);

enum class send_outcome {
  written,     // every block's answer was "written"
  refused,     // the first block not written was answered with `code`
  unanswered,  // no answer came for the first block not written
  looped,      // as unanswered, and our own bytes came back instead
};

struct send_result {
  send_outcome outcome = send_outcome::unanswered;
  size_t block = 0;  // the first block not written, from 0
  uint8_t code = 0;  // its answer, when refused
  // Every block's answer in order; nothing where none came.
  std::vector<std::optional<uint8_t>> answers;
};

// Sends the request and waits, after the output has drained, up to ten
// seconds for the answers still missing.
send_result send_bank(mpu_driver& mpu, machine& m, const send_request& request);

k1_message send_report(const send_result& result);

}  // namespace k1
