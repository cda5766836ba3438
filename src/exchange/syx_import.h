#pragma once
// A bank file made from the K1 block dumps of a .syx file: exactly one
// block gives that bank; the three blocks of one memory, in any order,
// give All Data. Anything else, a block that is not whole, or a record
// whose checksum fails, makes no bank and is said in one line.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exchange/syx_scan.h"

namespace k1 {

struct syx_import {
  // The bank file as the program writes one: its own header (channel 00),
  // inner headers F0 40 00 21 00 03 mm 20 / 40, the trailing byte 00
  // (Single, Multi) or 20 (All Data). Empty when `problem` says why not.
  std::vector<uint8_t> bank_file;
  std::string problem;
};

syx_import bank_file_from_syx(std::span<const uint8_t> file);

// The same for what a scan found.
syx_import bank_file_from_blocks(const syx_contents& contents);

}  // namespace k1
