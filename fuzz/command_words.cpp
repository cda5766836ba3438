// The words of a command line as any script may hand them over, through
// the argument parser with the rules of a real subcommand, the slot
// parser and the patch-name check of `rename`. Input: the first byte
// picks the subcommand, the rest is its words, each ended by a 00 byte.
//
// What must hold: nothing throws but a command's own usage failure; an
// accepted parse has the subcommand's positionals and only its options,
// and written out again as words it parses to the same; a slot accepted
// prints back to the very text; a name accepted is at most 10 printable
// ASCII bytes, and renaming a patch to it changes only that record's name
// and checksum.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/patch_edits.h"
#include "cli/slot_argument.h"
#include "cli/subcommands.h"
#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "fuzz_support.h"

namespace {

using k1::fuzzing::require;

constexpr std::array<std::string_view, 9> commands = {"receive", "send", "info", "export", "import",
                                                      "rename",  "copy", "swap", "diff"};

std::vector<std::string> words_of(std::span<const uint8_t> bytes) {
  std::vector<std::string> words;
  std::string word;
  for (const uint8_t b : bytes) {
    if (b == 0x00) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(char(b));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

const k1::option_rule* rule_named(const k1::argument_rules& rules, std::string_view name) {
  const auto it = std::find_if(rules.options.begin(), rules.options.end(),
                               [&](const k1::option_rule& o) { return o.name == name; });
  return it == rules.options.end() ? nullptr : &*it;
}

// The parse written out as words: every option as --name or --name=value,
// then "--" and the positionals, which therefore stay positionals.
std::vector<std::string> written_out(const k1::parsed_arguments& p, const k1::argument_rules& rules) {
  std::vector<std::string> words;
  for (const auto& [name, value] : p.options) {
    words.push_back(rule_named(rules, name)->takes_value ? name + "=" + value : name);
  }
  words.emplace_back("--");
  words.insert(words.end(), p.positionals.begin(), p.positionals.end());
  return words;
}

void check_parse(const std::vector<std::string>& words, const k1::argument_rules& rules) {
  const k1::parsed_arguments p = k1::parse_arguments(words, rules);
  require(p.error.find('\n') == std::string::npos ||
              std::any_of(words.begin(), words.end(),
                          [](const std::string& w) { return w.find('\n') != std::string::npos; }),
          "a usage problem is one line unless a word brings its own line break");
  // Positionals are words of the line, in their order.
  size_t next = 0;
  for (const std::string& positional : p.positionals) {
    while (next < words.size() && words[next] != positional) ++next;
    require(next < words.size(), "every positional is one of the words, in order");
    ++next;
  }
  if (p.help || p.version || !p.error.empty()) return;
  // As many as the command names: fewer where the last may be left out,
  // more where the last repeats; a command word takes all after it.
  const size_t required = std::min(rules.optional_from, rules.positionals.size());
  const bool counted =
      rules.command_follows ||
      (p.positionals.size() >= required && (rules.last_repeats || p.positionals.size() <= rules.positionals.size()));
  require(counted, "an accepted parse has the command's positionals");
  for (const auto& [name, value] : p.options) {
    const k1::option_rule* rule = rule_named(rules, name);
    require(rule != nullptr, "an accepted parse holds only the command's options");
    require(rule->takes_value || value.empty(), "an option without a value holds none");
  }
  const k1::parsed_arguments again = k1::parse_arguments(written_out(p, rules), rules);
  require(again.error.empty() && !again.help, "an accepted parse written out is accepted again");
  require(again.positionals == p.positionals && again.options == p.options,
          "an accepted parse written out parses to the same");
}

std::string printed(const k1::slot_argument& slot) {
  std::string out = slot.bank ? *slot.bank + ":" : std::string();
  return out + k1::slot_name(slot.index);
}

void check_slot(const std::string& word) {
  const std::optional<k1::slot_argument> slot = k1::parse_slot(word);
  try {
    const k1::slot_argument from_argument = k1::slot_from_argument(word);
    require(slot.has_value(), "slot_from_argument takes what parse_slot takes");
    require(printed(from_argument) == word, "both parsers read one slot");
  } catch (const k1::command_failure& failure) {
    require(!slot.has_value(), "a slot parse_slot takes is no usage failure");
    require(failure.what_kind() == k1::command_failure::kind::usage, "a wrong slot is a usage problem");
  }
  if (!slot) return;
  require(slot->index >= 0 && slot->index < k1::records_per_block, "a slot is one of the 32 places");
  constexpr std::array<std::string_view, 7> banks = {"I", "i", "E", "e", "MI", "ME", "M"};
  require(!slot->bank || std::find(banks.begin(), banks.end(), *slot->bank) != banks.end(),
          "a slot's bank is one the K1 names, or a file's M");
  require(printed(*slot) == word, "a slot accepted prints back to its text");
}

// A Single bank with every record's checksum right.
const k1::bank_image& blank_bank() {
  static const k1::bank_image image = [] {
    std::vector<uint8_t> file = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
    for (int r = 0; r < k1::records_per_block; ++r) {
      std::vector<uint8_t> record(size_t(k1::single_record_size), uint8_t(r + 1));
      record.back() = k1::patch_record_checksum(record);
      file.insert(file.end(), record.begin(), record.end());
    }
    file.insert(file.end(), {0xF7, 0x00});
    return *k1::read_bank_image(file);
  }();
  return image;
}

void check_name(const std::string& word) {
  const bool printable = word.size() <= size_t(k1::patch_name_length) &&
                         std::all_of(word.begin(), word.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  require(k1::is_patch_name(word) == printable, "a name is accepted exactly when it is at most 10 printable bytes");
  if (!printable) return;
  const k1::bank_image& before = blank_bank();
  const k1::patch_place place{0, int(word.size()) % k1::records_per_block};
  k1::bank_image after = before;
  k1::set_patch_name(after, place, word);
  std::string padded = word;
  padded.resize(size_t(k1::patch_name_length), ' ');
  require(after.patch_name(0, place.index) == padded, "the record holds the name, padded with blanks");
  require(k1::patch_record_checksum_holds(after.record(0, place.index)), "the renamed record's checksum holds");
  const size_t first = before.blocks[0].record_offset(place.index);
  for (size_t i = 0; i < before.bytes.size(); ++i) {
    if (i >= first + size_t(k1::patch_name_length) && i < first + size_t(k1::single_record_size) - 1) {
      require(after.bytes[i] == before.bytes[i], "a rename keeps the record's sound");
    } else if (i < first || i >= first + size_t(k1::single_record_size)) {
      require(after.bytes[i] == before.bytes[i], "a rename keeps every other record");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const k1::subcommand* command = k1::find_subcommand(commands[data[0] % commands.size()]);
  require(command != nullptr, "every command the target picks is in the table");
  const std::vector<std::string> words = words_of(std::span<const uint8_t>(data + 1, size - 1));
  check_parse(words, command->arguments);
  for (const std::string& word : words) {
    check_slot(word);
    check_name(word);
  }
  return 0;
}
