#pragma once
// The patch library's commands run from the command-line tool: `library`
// itself, and `receive --library`, which adds what it saved.
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"

namespace k1 {

// Runs `library` with the words after it; the exit status.
int run_library_words(command_context& c, std::span<const std::string> words);

}  // namespace k1
