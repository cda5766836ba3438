#pragma once
// A subcommand's words after its name: options anywhere before "--",
// "--name=value" or "--name value" for those that take one, short forms
// one letter each after one dash and clustered ("-fq"), then exactly
// the positional arguments it names (the last one, for a list such as
// FILE..., once or more). Nothing is upper-cased or cut.
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k1 {

struct option_rule {
  std::string_view name;  // with its dashes: "--json"
  bool takes_value = false;
  // With takes_value: the value only as "--name=value"; "--name" alone is
  // the option with an empty value, and the next word stays a word.
  bool value_after_equals_only = false;
  // What a missing value is called in the usage line ("the path of a
  // catalogue file"); "a value" when empty.
  std::string_view value_name = {};
  // The one-letter form ('f' for -f), 0 for none. In a cluster, one that
  // takes a value takes the rest of the word, or the next word.
  char short_name = 0;
};

// The options several commands take, each with its short form.
inline constexpr option_rule force_option{.name = "--force", .short_name = 'f'};
inline constexpr option_rule quiet_option{.name = "--quiet", .short_name = 'q'};
inline constexpr option_rule json_option{.name = "--json", .short_name = 'j'};

struct argument_rules {
  std::vector<std::string_view> positionals;  // their names for messages: "FILE", "SLOT"
  std::vector<option_rule> options;
  // The last positional is a list: `add FILE...`, `remove ID...`.
  bool last_repeats = false;
  // The first positional names a command with words of its own: it and
  // every word after it are positionals, as they are, and the counts above
  // do not apply (`library add --recursive DIR`).
  bool command_follows = false;
  // The positionals from this one on may be left out ("[SLOT]").
  size_t optional_from = size_t(-1);
};

struct parsed_arguments {
  std::vector<std::string> positionals;
  // The options given, each with its value ("" for one that takes none);
  // given twice, the later counts.
  std::map<std::string, std::string, std::less<>> options;
  bool help = false;     // -h or --help, which wins over any usage problem
  bool version = false;  // -V or --version, which wins over any but help
  std::string error;     // the first usage problem, empty when none

  // Every value an option was given, in order: `--tag a --tag b`.
  std::vector<std::pair<std::string, std::string>> given;

  bool has(std::string_view option) const { return options.find(option) != options.end(); }
  void give(const std::string& name, std::string value) {
    given.emplace_back(name, value);
    options[name] = std::move(value);
  }
  std::vector<std::string> values_of(std::string_view option) const {
    std::vector<std::string> out;
    for (const auto& [name, value] : given)
      if (name == option) out.push_back(value);
    return out;
  }
};

parsed_arguments parse_arguments(std::span<const std::string> words, const argument_rules& rules);

}  // namespace k1
