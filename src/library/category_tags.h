#pragma once
// The tags a patch gets at `library add` from the words of its name: one
// table, shown by `library help tags`.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k1 {

struct category {
  const char* tag;
  std::vector<const char*> words;  // any case; a word of the name gives the tag
};

std::span<const category> categories();

// The tags of the table the name's whole words give, each once, in the
// table's order. A word is a run of letters and digits; one that ends in
// digits counts also without them ("Str2" is "Str").
std::vector<std::string> category_tags_of(std::string_view name);

}  // namespace k1
