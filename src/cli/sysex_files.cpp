#include "cli/sysex_files.h"

#include "cli/command.h"
#include "cli/command_files.h"
#include "exchange/midi_file.h"
#include "exchange/syx_export.h"

namespace k1 {

std::vector<uint8_t> read_sysex_file(file_system& files, const std::string& name) {
  std::vector<uint8_t> bytes = read_syx_file(files, name);
  if (!is_midi_file_name(name)) return bytes;
  midi_file_sysex midi = read_midi_sysex(bytes);
  if (!midi.problem.empty()) fail_file(name, midi.problem);
  return std::move(midi.syx);
}

std::vector<uint8_t> exported_bank(const bank_image& image, const std::string& out) {
  return is_midi_file_name(out) ? midi_file_from_bank(image) : syx_from_bank(image);
}

}  // namespace k1
