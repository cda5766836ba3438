#pragma once
// How the commands name what a bank file holds, in text and in JSON.
#include <string>

#include "exchange/bank_layout.h"

namespace k1 {

// "single", "multi" or "all-data".
std::string bank_kind_word(const bank_image& image);
// "internal" or "external".
std::string memory_word(const bank_image& image);
// "Single bank i, internal memory", "All Data, external memory (banks E, e, M)".
std::string bank_description(const bank_image& image);

}  // namespace k1
