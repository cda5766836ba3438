// Any input bytes through the terminal's key decoder and its mouse report
// reader. Each record starts with a tag byte: bit 0 set means a capability
// name of up to seven bytes (bits 1-3 its length) for decode_modified_key;
// clear means a code of one to four little-endian bytes (bits 2-3 the
// count less one; four make negative codes too), bit 1 telling a curses
// function key from a character. A code goes to decode_key and, as the
// next input, to the report reader; with bit 5 set it is a well-formed
// mouse report instead (bit 1 SGR or X10; the code's bytes its button,
// column and row), fed to the reader input by input; bit 4 set pauses the
// input after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/mouse_decoder.h"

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

// Feeds the report reader and checks what comes out: keys only ever as
// inputs that went in, in order, and every well-formed report whole, with
// none of its inputs as a key.
class reader_check {
 public:
  void take(k1::terminal_input input) {
    fed_.push_back(input);
    std::vector<k1::read_item> out;
    reader_.take(input, out);
    check(out);
  }

  void pause() {
    std::vector<k1::read_item> out;
    reader_.input_paused(out);
    // What a pause lets go of is a held Escape, or Escape and '['.
    require(out.size() <= 2, "a pause lets go of at most Escape and a bracket");
    require(!reader_.holding(), "nothing is held after a pause");
    check(out);
  }

  void report(bool sgr, int button, int column, int row, bool release) {
    std::vector<k1::terminal_input> inputs;
    const auto put = [&](std::string_view text) {
      for (char c : text) inputs.push_back({static_cast<unsigned char>(c), false});
    };
    if (sgr) {
      put("\033[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row));
      put(release ? "m" : "M");
    } else {
      put("\033[M");
      for (int v : {button, column, row}) inputs.push_back({32 + v, false});
    }
    std::vector<k1::read_item> out;
    for (const k1::terminal_input& in : inputs) {
      fed_.push_back(in);
      reader_.take(in, out);
    }
    // Only what was held before the report may come out ahead of it.
    size_t keys = 0;
    while (keys < out.size() && std::holds_alternative<k1::terminal_input>(out[keys])) ++keys;
    require(keys <= 2, "a report lets go of at most a held Escape and bracket");
    for (size_t i = 0; i < keys; ++i) {
      const auto& key = std::get<k1::terminal_input>(out[i]);
      require(!key.is_function_key && key.code == (i == 0 ? 0x1B : '['), "only a held prefix goes out ahead");
    }
    require(out.size() == keys + 1, "a well-formed report is one report");
    const auto* mouse = std::get_if<k1::terminal_mouse>(&out.back());
    require(mouse != nullptr, "a well-formed report comes out as a report");
    require(mouse->column == column && mouse->row == row, "a report keeps its cell");
    const bool left = (button & 0xE3) == 0;
    if (sgr) {
      require(mouse->pressed == (left && !release) && mouse->released == (left && release),
              "an SGR report is a left press or release exactly when it says so");
    } else {
      require(mouse->pressed == left, "an X10 report is a left press exactly when it says so");
      require(!mouse->released || (button & 3) == 3, "only an X10 release releases");
    }
    require(!reader_.holding(), "nothing is held after a whole report");
    // The report's inputs are spent: none can be matched by a later key.
    fed_.clear();
    check(std::vector<k1::read_item>(out.begin(), out.begin() + std::ptrdiff_t(keys)), true);
  }

 private:
  void check(const std::vector<k1::read_item>& out, bool already_matched = false) {
    for (const k1::read_item& item : out) {
      if (const auto* m = std::get_if<k1::terminal_mouse>(&item)) {
        require(m->column >= 1 && m->row >= 1, "a report names a cell");
        continue;
      }
      if (already_matched) continue;
      const auto& key = std::get<k1::terminal_input>(item);
      while (!fed_.empty() && !(fed_.front() == key)) fed_.pop_front();
      require(!fed_.empty(), "every key that comes out went in, in order");
      fed_.pop_front();
    }
  }

  k1::mouse_report_reader reader_;
  std::deque<k1::terminal_input> fed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sequences_checked = (check_extra_sequences(), true);
  (void)sequences_checked;
  const std::span<const uint8_t> input(data, size);
  reader_check reader;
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
    const bool function_key = (tag & 2) != 0;
    if (tag & 0x20) {
      const auto byte = [&](int n) { return int((uint32_t(code) >> (8 * n)) & 0xFF); };
      // X10 carries each value in a byte above 32.
      const int limit = function_key ? 0x10000 : 223;
      const int button = function_key ? byte(0) : byte(0) % 224;
      reader.report(function_key, button, 1 + (byte(1) | (byte(3) & 0x0F) << 8) % limit,
                    1 + (byte(2) | (byte(3) >> 4) << 8) % limit, (tag & 0x40) != 0);
    } else {
      if (function_key) {
        decode_function(code);
      } else {
        decode_character(code);
      }
      reader.take({code, function_key});
    }
    if (tag & 0x10) reader.pause();
  }
  return 0;
}
