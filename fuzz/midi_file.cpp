// Any bytes as a Standard MIDI File, read for its System Exclusive as
// `import` and `library add` read a .mid file. Either messages come out or
// one line says why not; every message is an F0 event's (continuations
// joined) or an escape; the .syx bytes made of them hold each message byte
// where the file has it; and a bank they give, written as a .mid file by
// `export`, reads back to the same bank, block for block.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/bank_layout.h"
#include "exchange/midi_file.h"
#include "exchange/syx_export.h"
#include "exchange/syx_import.h"
#include "fuzz_support.h"

namespace {

using k1::fuzzing::require;

void check_messages(std::span<const uint8_t> file, const k1::midi_file_sysex& read) {
  require(read.syx.size() <= file.size(), "the .syx bytes are no longer than the file");
  size_t message_bytes = 0;
  for (const k1::midi_sysex& m : read.messages) {
    require(!m.bytes.empty(), "no message is empty");
    require(m.offset < file.size(), "a message starts inside the file");
    if (m.escape) {
      require(file[m.offset] == 0xF7, "an escape is an F7 event");
    } else {
      require(m.bytes.front() == 0xF0 && file[m.offset] == 0xF0, "any other message is an F0 event's");
    }
    message_bytes += m.bytes.size();
  }
  size_t kept = 0;
  for (size_t i = 0; i < read.syx.size(); ++i) {
    require(read.syx[i] == 0xF8 || read.syx[i] == file[i], "a message byte stands where the file has it");
    if (read.syx[i] != 0xF8) ++kept;
  }
  require(kept <= message_bytes, "the .syx bytes hold nothing but the messages");
}

void check_written_again(const std::vector<uint8_t>& bank_file) {
  const std::optional<k1::bank_image> image = k1::read_bank_image(bank_file);
  require(image.has_value(), "an imported bank is a bank file");
  const std::vector<uint8_t> syx = k1::syx_from_bank(*image);
  const k1::midi_file_sysex again = k1::read_midi_sysex(k1::midi_file_from_bank(*image));
  require(again.problem.empty(), "what export writes is read");
  require(again.messages.size() == image->blocks.size(), "one message a block");
  std::vector<uint8_t> joined;
  for (const k1::midi_sysex& m : again.messages) joined.insert(joined.end(), m.bytes.begin(), m.bytes.end());
  require(joined == syx, "the messages are the bank's block dumps");
  require(k1::bank_file_from_syx(again.syx).bank_file == bank_file, "written and read again, the bank is the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const k1::midi_file_sysex read = k1::read_midi_sysex(file);
  require(read.problem.find('\n') == std::string::npos, "the reason is one line");
  if (!read.problem.empty()) {
    require(read.messages.empty() && read.syx.empty(), "a file refused gives nothing");
    return 0;
  }
  check_messages(file, read);
  const k1::syx_import bank = k1::bank_file_from_syx(read.syx);
  if (!bank.bank_file.empty()) check_written_again(bank.bank_file);
  return 0;
}
