// Any input bytes through the terminal's key decoder. Each record starts
// with a tag byte: bit 0 set means a capability name of up to seven bytes
// (bits 1-3 its length) for decode_modified_key; clear means a code of
// one to four little-endian bytes (bits 2-3 the count less one; four make
// negative codes too) for decode_key, bit 1 telling a curses function
// key from a character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fuzz_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

using k1::fuzzing::require;

bool is_known_capability(std::string_view name) {
  const auto names = k1::modified_key_capabilities();
  return std::find(names.begin(), names.end(), name) != names.end();
}

void decode_name(std::string_view name) {
  const std::optional<k1::key_event> key = k1::decode_modified_key(name);
  // The host looks up exactly the listed names: a name that decodes but is
  // not listed would never reach the program, and the reverse would map a
  // key to nothing.
  require(key.has_value() == is_known_capability(name), "decodable names are the listed capabilities");
  if (!key) return;
  require(key->ch == 0 && key->scan != 0, "a modified cursor key has a scan code and no character");
  require(key->shift != 0, "a modified key carries its modifier");
  require((key->shift & k1::shift_bits::extended) == 0, "a modified key never carries the extended bit");
}

void decode_character(int32_t code) {
  const std::optional<k1::key_event> key = k1::decode_key(code, false);
  if (code >= 0x20 && code < 0x7F) {
    require(key.has_value() && key->ch == uint8_t(code), "a printable ASCII character types itself");
    require(key->scan != 0, "a printable ASCII character has the key that types it");
    return;
  }
  if (!key) return;
  require(key->ch != 0 || key->scan != 0, "a decoded character names a key");
  if (code >= 0x80) {
    require(key->ch >= 0x80 && key->scan == 0, "beyond ASCII only the upper half of the code page is typed");
  }
}

void decode_function(int32_t code) {
  const std::optional<k1::key_event> key = k1::decode_key(code, true);
  if (!key) return;
  require(key->ch != 0 || key->scan != 0, "a decoded function key names a key");
  require((key->shift & k1::shift_bits::extended) == 0, "no decoded key carries the extended bit");
}

int32_t code_from(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i) value |= uint32_t(bytes[i]) << (8 * i);
  return int32_t(value);
}

// The host defines these sequences itself; each must stand for a key.
void check_extra_sequences() {
  for (const k1::key_sequence& s : k1::extra_key_sequences()) {
    require(!s.bytes.empty() && s.bytes[0] == '\033', "an extra sequence starts with Escape");
    require(k1::decode_key(s.code, true).has_value(), "every extra sequence decodes to a key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sequences_checked = (check_extra_sequences(), true);
  (void)sequences_checked;
  const std::span<const uint8_t> input(data, size);
  size_t i = 0;
  while (i < input.size()) {
    const uint8_t tag = input[i++];
    if (tag & 1) {
      const size_t length = std::min<size_t>((tag >> 1) & 7, input.size() - i);
      decode_name(std::string_view(reinterpret_cast<const char*>(data + i), length));
      i += length;
      continue;
    }
    const size_t count = std::min<size_t>(((tag >> 2) & 3) + 1, input.size() - i);
    const int32_t code = code_from(input.subspan(i, count));
    i += count;
    if (tag & 2) {
      decode_function(code);
    } else {
      decode_character(code);
    }
  }
  return 0;
}
