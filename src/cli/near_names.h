#pragma once
// Which names a mistyped word was meant to be: the nearest within a few
// edits, each edit one letter put in, left out or changed, or two
// neighbours swapped ("recieve" is one edit from "receive").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace k1 {

// The edits that make `a` into `b` (optimal string alignment distance).
size_t edit_distance(std::string_view a, std::string_view b);

// The names nearest `word` when they are at most `most` edits away, in
// alphabetical order; none when `word` is itself one of them or every
// name is further.
std::vector<std::string> nearest_names(std::string_view word, const std::vector<std::string>& names, size_t most = 2);

// "'a'", "'a' or 'b'", "'a', 'b' or 'c'".
std::string quoted_choice(const std::vector<std::string>& names);

}  // namespace k1
