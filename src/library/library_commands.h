#pragma once
// The commands behind `k1tonquill library`, each with its own words
// (what follows the command word) and the run's context.
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue_file.h"
#include "library/library_command.h"
#include "library/library_error.h"
#include "library/sqlite_error.h"

namespace k1::library_commands {

constexpr int status_ok = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;

int add(const library_context& c, const std::vector<std::string>& words);
int list(const library_context& c, const std::vector<std::string>& words);
int build(const library_context& c, const std::vector<std::string>& words);
int remove(const library_context& c, const std::vector<std::string>& words);
int forget(const library_context& c, const std::vector<std::string>& words);

// "k1tonquill: " + text, one line on stderr.
void report(const library_context& c, const std::string& text);
// A usage error: the line, then where the help is; returns status_usage.
int usage_error(const library_context& c, const std::string& command, const std::string& text);
bool is_help(const std::string& word);

// A command's words split into the flags of `flags` it was given and its
// operands (after "--" every word is one). Nothing when the run ends
// there: its help was asked for and printed, or a usage error reported;
// `status` then says how it ends.
struct command_words {
  std::set<std::string> flags;
  std::vector<std::string> operands;
  bool has(std::string_view flag) const { return flags.count(std::string(flag)) != 0; }
};
std::optional<command_words> split_words(const library_context& c, const std::string& command,
                                         const std::string& help, const std::vector<std::string>& words,
                                         std::initializer_list<std::string_view> flags, int& status);

// The catalogue's failures as a command reports them: one line, then
// status_failed. `work` returns the command's status when it gets through.
template <typename Work>
int reporting_failures(const library_context& c, Work work) {
  try {
    return work();
  } catch (const library_error& e) {
    report(c, e.what());
  } catch (const sqlite_error& e) {
    report(c, c.catalogue_path + ": " + catalogue_failure_text(e));
  }
  return status_failed;
}
// A patch id as typed: digits only, at least 1.
bool parse_id(const std::string& word, long long& id);
std::string timestamp(const library_context& c);

// The help texts.
std::string library_help();
std::string add_help();
std::string list_help();
std::string build_help();
std::string remove_help();
std::string forget_help();

}  // namespace k1::library_commands
