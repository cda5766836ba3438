#pragma once
// Texts as JSON string literals, for the commands' --json output.
#include <string>
#include <string_view>

namespace k1 {

// The text in double quotes with ", \ and control characters escaped. A
// byte that is not part of valid UTF-8 (a file name may hold any bytes)
// becomes U+FFFD, so the output always parses.
std::string json_string(std::string_view text);

}  // namespace k1
