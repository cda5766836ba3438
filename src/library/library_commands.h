#pragma once
// The commands behind `k1tonquill library`, each with its own words
// (what follows the command word) and the run's context.
#include <string>
#include <vector>

#include "library/library_command.h"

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
