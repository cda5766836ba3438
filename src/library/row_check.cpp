#include "library/row_check.h"

#include <algorithm>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"

namespace k1 {
namespace {

// A value from the file as a line may show it: printable ASCII, cut short.
std::string shown(const std::string& value) {
  constexpr size_t most = 12;
  std::string out;
  for (const char ch : value) {
    if (out.size() == most) return "\"" + out + "...\"";
    out += ch >= ' ' && ch <= '~' ? ch : '?';
  }
  return "\"" + out + "\"";
}

bool is_control(const std::string& text, size_t i) {
  const auto byte = uint8_t(text[i]);
  if (byte < 0x20 || byte == 0x7F) return true;
  // U+0080 to U+009F, the C1 controls, as UTF-8.
  return byte == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 && uint8_t(text[i + 1]) <= 0x9F;
}

}  // namespace

std::string kind_fault(const std::string& kind) {
  if (kind == "0" || kind == "1") return {};
  return "is of no kind this program knows (" + shown(kind) + ")";
}

std::string name_fault(const std::string& name) {
  size_t characters = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_control(name, i)) return "has a control character in its name";
    if ((uint8_t(name[i]) & 0xC0) != 0x80) ++characters;
  }
  if (characters > size_t(patch_name_length)) {
    return "has a name of " + std::to_string(characters) + " characters (a K1 name has 10)";
  }
  return {};
}

std::string record_fault(patch_kind kind, std::span<const uint8_t> record) {
  const bool multi = kind == patch_kind::multi;
  const size_t length = size_t(multi ? multi_record_size : single_record_size);
  if (record.size() != length) {
    return "has a record of " + std::to_string(record.size()) + " bytes (a " + kind_word(kind) + "'s has " +
           std::to_string(length) + ")";
  }
  if (std::any_of(record.begin(), record.end(), [](uint8_t b) { return b > 0x7F; })) {
    return "has a record byte above 7F";
  }
  return {};
}

std::string flag_fault(long long flag) {
  if (flag == 0 || flag == 1) return {};
  return "has a mark that is neither on nor off (" + std::to_string(flag) + ")";
}

std::string place_fault(const std::string& bank, const std::string& slot) {
  static constexpr std::string_view banks[] = {"I", "i", "E", "e", "MI", "ME", "M"};
  if (std::find(std::begin(banks), std::end(banks), bank) == std::end(banks)) {
    return "has a place in no bank of the K1 (" + shown(bank) + ")";
  }
  if (!slot_index(slot)) return "has a place in no slot A-1 to D-8 (" + shown(slot) + ")";
  return {};
}

}  // namespace k1
