#pragma once
// What the commands print is text for a terminal or a log: no byte of a
// file name, an argument or a patch name may become a control sequence.
#include <string>
#include <string_view>

namespace k1 {

// `text` with every control byte (below 0x20, and DEL) shown as '?'; other
// bytes, UTF-8 in a file name among them, kept.
std::string without_control_bytes(std::string_view text);

// A patch name for a line of text: each byte that is not printable ASCII
// shown as '?'.
std::string printable_name(std::string_view name);

// The name with its trailing blanks removed.
std::string trimmed_name(std::string name);

}  // namespace k1
