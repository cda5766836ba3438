// What every library command shares: its error lines and its words.
#include <algorithm>
#include <string>

#include "library/catalogue.h"
#include "library/library_commands.h"

namespace k1::library_commands {

// The text is an argument, not the format, so a percent sign in a file name prints as it is.
void report(const library_context& c, const std::string& text) {
  std::fprintf(c.err, "k1tonquill: %s\n", text.c_str());
}

// With command "remove" and text "no ID given" the line reads "k1tonquill: library remove: no ID
// given (see k1tonquill library remove --help)".
int usage_error(const library_context& c, const std::string& command, const std::string& text) {
  const std::string name = command.empty() ? "library" : "library " + command;
  report(c, name + ": " + text + " (see k1tonquill " + name + " --help)");
  return status_usage;
}

bool is_help(const std::string& word) { return word == "-h" || word == "--help"; }

// Writes status only when it returns nothing, and stops at the first help word or unknown option.
std::optional<command_words> split_words(const library_context& c, const std::string& command,
                                         const std::string& help, const std::vector<std::string>& words,
                                         std::initializer_list<std::string_view> flags, int& status) {
  command_words split;
  bool only_operands = false;
  for (const std::string& w : words) {
    // The size test makes "-" and an empty word operands, and keeps front() off an empty string.
    if (only_operands || w.size() < 2 || w.front() != '-') {
      split.operands.push_back(w);
    } else if (w == "--") {
      only_operands = true;
    } else if (is_help(w)) {
      std::fputs(help.c_str(), c.out);
      status = status_ok;
      return std::nullopt;
    } else if (std::find(flags.begin(), flags.end(), w) != flags.end()) {
      split.flags.insert(w);
    } else {
      status = usage_error(c, command, "unknown option " + w);
      return std::nullopt;
    }
  }
  return split;
}

bool parse_id(const std::string& word, long long& id) {
  // Eighteen digits stay below the long long limit of about 9.2e18, so the sum cannot overflow.
  // Leading zeros count towards the length.
  if (word.empty() || word.size() > 18) return false;
  long long value = 0;
  for (const char ch : word) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  if (value < 1) return false;
  id = value;
  return true;
}

std::string timestamp(const library_context& c) { return c.now ? c.now() : utc_timestamp_now(); }

}  // namespace k1::library_commands
