/*
 * Turns the comma-separated option text into a k1_options, starting from the defaults and changing
 * one field per word. Each word is tried against the plain flags, then split at '=' into a key and
 * a whole number that must lie in that key's range. The first word that fits neither ends the
 * parse with nothing, so a half-applied set is not returned.
 */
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

// One word of the option text into `o`; false when it is not one.
bool apply_word(std::string_view word, k1_options& o) {
  struct flag_word {
    std::string_view word;
    bool k1_options::*flag;
    bool value;
  };
  static constexpr flag_word flags[] = {
      {"nocard", &k1_options::card, false}, {"protect", &k1_options::protect, true},
      {"silent", &k1_options::silent, true}, {"sensing", &k1_options::sensing, true},
      {"fast", &k1_options::fast, true},       {"wrongbank", &k1_options::wrong_bank, true},
      {"echo", &k1_options::echo, true},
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
