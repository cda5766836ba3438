#pragma once
// The files of System Exclusive the commands read and write: a .syx file
// as it is, or a Standard MIDI File (.mid, in any case) as a sequencer
// plays it to the K1.
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "platform/files/file_system.h"

namespace k1 {

// The file's System Exclusive as the bytes of a .syx file, under the .syx
// file's bound; a .mid file by the System Exclusive events of its tracks,
// each byte where the .mid file has it. A .mid file we cannot read fails
// "FILE: why" in one line.
std::vector<uint8_t> read_sysex_file(file_system& files, const std::string& name);

// The bank's block dumps as `export` writes them to `out`: a Standard MIDI
// File for a .mid name, else a .syx file.
std::vector<uint8_t> exported_bank(const bank_image& image, const std::string& out);

}  // namespace k1
