#include <charconv>

#include "platform/links/emulated_k1.h"

namespace k1 {
namespace {

std::optional<long> whole_number(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The number must use up the whole text: "12x" stops at the x and is refused, as is a value too
  // big for a long. A minus sign does parse, so the range checks in apply_word are what refuse
  // "late=-1".
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A slot as the K1's memories are named: I:, i:, E:, e: for the Single
// banks, MI:, ME: for the Multi banks, then A-1 to D-8.
bool apply_panel_slot(std::string_view slot, k1_options& o) {
  struct bank_prefix {
    std::string_view text;
    uint8_t memory;
    int first;
  };
  static constexpr bank_prefix prefixes[] = {
      {"I:", 0, 0}, {"i:", 0, 32}, {"E:", 1, 0}, {"e:", 1, 32}, {"MI:", 0, 64}, {"ME:", 1, 64},
  };
  for (const bank_prefix& p : prefixes) {
    if (!slot.starts_with(p.text)) continue;
    const std::string_view rest = slot.substr(p.text.size());
    if (rest.size() != 3 || rest[0] < 'A' || rest[0] > 'D' || rest[1] != '-' || rest[2] < '1' || rest[2] > '8') {
      return false;
    }
    o.panel = p.first + (rest[0] - 'A') * 8 + (rest[2] - '1');
    o.panel_memory = p.memory;
    return true;
  }
  return false;
}

// One word of the option text into `o`; false when it is not one.
bool apply_word(std::string_view word, k1_options& o) {
  struct flag_word {
    std::string_view word;
    bool k1_options::*flag;
    bool value;
  };
  static constexpr flag_word flags[] = {
      {"nocard", &k1_options::card, false},  {"protect", &k1_options::protect, true},
      {"silent", &k1_options::silent, true}, {"sensing", &k1_options::sensing, true},
      {"fast", &k1_options::fast, true},     {"wrongbank", &k1_options::wrong_bank, true},
      {"echo", &k1_options::echo, true},     {"noanswer", &k1_options::no_answer, true},
  };
  for (const flag_word& f : flags) {
    if (word == f.word) {
      o.*f.flag = f.value;
      return true;
    }
  }
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = word.substr(0, equals);
  if (key == "panel") return apply_panel_slot(word.substr(equals + 1), o);
  const std::optional<long> value = whole_number(word.substr(equals + 1));
  if (!value) return false;
  if (key == "stall" && *value >= 0) {
    o.stall = *value;
    return true;
  }
  if (key == "badrecord" && *value >= 1 && *value <= 32) {
    o.bad_record = int(*value);
    return true;
  }
  if (key == "late" && *value >= 0 && *value <= 60000) {
    o.late_ms = *value;
    return true;
  }
  if (key == "burst" && *value >= 0) {
    o.burst = *value;
    return true;
  }
  // The lines an MPU-401 card can be jumpered to.
  if (key == "irq" && (*value == 2 || *value == 3 || *value == 5 || *value == 7)) {
    o.irq = int(*value);
    return true;
  }
  return false;
}

}  // namespace

std::optional<k1_options> parse_k1_options(std::string_view text) {
  k1_options o;
  if (text.empty()) return o;
  for (;;) {
    const size_t comma = text.find(',');
    // With no comma left, substr takes the rest of the text. A trailing comma, as in "fast,",
    // leaves an empty last word, which is refused.
    if (!apply_word(text.substr(0, comma), o)) return std::nullopt;
    if (comma == std::string_view::npos) return o;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace k1
