#include "cli/arguments.h"

#include <algorithm>

namespace k1 {
namespace {

// A lone "-" is too short to be an option and counts as a positional.
bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

bool is_long_option(std::string_view word) { return word.starts_with("--"); }

const option_rule* find_option(const argument_rules& rules, std::string_view name) {
  const auto it =
      std::find_if(rules.options.begin(), rules.options.end(), [&](const option_rule& o) { return o.name == name; });
  return it == rules.options.end() ? nullptr : &*it;
}

const option_rule* find_short_option(const argument_rules& rules, char letter) {
  const auto it = std::find_if(rules.options.begin(), rules.options.end(),
                               [&](const option_rule& o) { return o.short_name != 0 && o.short_name == letter; });
  return it == rules.options.end() ? nullptr : &*it;
}

void note_error(parsed_arguments& p, const std::string& text) {
  if (p.error.empty()) p.error = text;
}

// -h and -V, which every command answers.
bool take_help_or_version(parsed_arguments& p, std::string_view word) {
  if (word == "-h" || word == "--help") {
    p.help = true;
  } else if (word == "-V" || word == "--version") {
    p.version = true;
  } else {
    return false;
  }
  return true;
}

// "-fq": each letter one option; one that takes a value ends the cluster.
// Returns the index of the last word used.
size_t take_short_options(parsed_arguments& p, std::span<const std::string> words, size_t i,
                          const argument_rules& rules) {
  const std::string& word = words[i];
  for (size_t at = 1; at < word.size(); ++at) {
    const char letter = word[at];
    const std::string name{'-', letter};
    if (take_help_or_version(p, name)) continue;
    const option_rule* option = find_short_option(rules, letter);
    if (!option) {
      note_error(p, "unknown option " + name);
      continue;
    }
    const std::string long_name(option->name);
    if (!option->takes_value) {
      p.options[long_name] = "";
    } else if (at + 1 < word.size()) {
      p.options[long_name] = word.substr(at + 1);
      return i;
    } else if (i + 1 < words.size()) {
      p.options[long_name] = words[i + 1];
      return i + 1;
    } else {
      note_error(p, name + " needs " + (option->value_name.empty() ? "a value" : std::string(option->value_name)));
    }
  }
  return i;
}

}  // namespace

parsed_arguments parse_arguments(std::span<const std::string> words, const argument_rules& rules) {
  parsed_arguments p;
  bool only_positionals = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (only_positionals || !is_option(word)) {
      p.positionals.push_back(word);
      if (rules.command_follows) {
        p.positionals.insert(p.positionals.end(), words.begin() + std::ptrdiff_t(i) + 1, words.end());
        return p;
      }
      continue;
    }
    if (word == "--") {
      only_positionals = true;
      continue;
    }
    if (take_help_or_version(p, word)) continue;
    if (!is_long_option(word)) {
      i = take_short_options(p, words, i, rules);
      continue;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const option_rule* option = find_option(rules, name);
    if (!option) {
      note_error(p, "unknown option " + name);
    } else if (!option->takes_value && equals != std::string::npos) {
      note_error(p, name + " takes no value");
    } else if (!option->takes_value) {
      p.give(name, "");
    } else if (equals != std::string::npos) {
      p.give(name, word.substr(equals + 1));
    } else if (option->value_after_equals_only) {
      p.give(name, "");
    } else if (i + 1 < words.size()) {
      p.give(name, words[++i]);
    } else {
      note_error(p, name + " needs " + (option->value_name.empty() ? "a value" : std::string(option->value_name)));
    }
  }
  if (rules.command_follows) return p;
  const size_t required = std::min(rules.optional_from, rules.positionals.size());
  if (p.positionals.size() < required) {
    note_error(p, std::string(rules.positionals[p.positionals.size()]) + " is missing");
  } else if (p.positionals.size() > rules.positionals.size() && !rules.last_repeats) {
    note_error(p, "unexpected argument \"" + p.positionals[rules.positionals.size()] + "\"");
  }
  return p;
}

}  // namespace k1
