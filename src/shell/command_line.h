#pragma once
#include <string>
#include <vector>

#include "program/program.h"

namespace k1 {
// Splits the command-line text into at most `word_limit` words at blanks
// and TABs; words[1..word_count] receive them.
void parse_command_line(const std::string& text, int16_t& word_count, std::vector<std::string>& words,
                        int16_t word_limit);
// Sends the files named after "S" and ends in the exit dialog; does
// nothing unless the first word is "S".
void command_line_send(program& p);
}  // namespace k1
