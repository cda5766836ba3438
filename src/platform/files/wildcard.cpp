#include <string_view>

#include "platform/files/file_system.h"

namespace k1 {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// * matches any run (dots included), ? exactly one character. Greedy with
// one backtrack point, so long names cost no more than a pass per star.
bool glob_match(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return false;
  if (glob_match(pattern, name)) return true;
  // As on DOS, an extension of "*" also takes names without one:
  // "*.*" is every name, "PIANO.*" takes "PIANO" too.
  const std::string_view p(pattern);
  if (p.size() >= 2 && p.substr(p.size() - 2) == ".*") {
    const auto base = p.substr(0, p.size() - 2);
    return !base.empty() && name.find('.') == std::string::npos && glob_match(base, name);
  }
  return false;
}

}  // namespace k1
