#pragma once
// JSON strings for what the commands and the library print with --json.
#include <string>
#include <string_view>

namespace k1 {

// `text` as a quoted JSON string. Printable ASCII stands as itself (" and
// \ escaped); every other byte below 0x80 (control bytes, DEL) is written
// \u00XX with its value, so a patch name comes back byte for byte; valid
// UTF-8 (a file name) is kept; a byte that is no part of valid UTF-8
// becomes \ufffd. The result is always valid UTF-8.
std::string json_string(std::string_view text);

}  // namespace k1
