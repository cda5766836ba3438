/*
 * Both filters replace bytes one for one in a copy, so the text keeps its length; they part only
 * at 0x80 and above, which the first keeps and the second shows as '?'.
 */
#include "cli/printable_text.h"

namespace k1 {

std::string without_control_bytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would compare as negative and be taken for a
    // control byte.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

std::string printable_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) c = '?';
  }
  return out;
}

std::string trimmed_name(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace k1
