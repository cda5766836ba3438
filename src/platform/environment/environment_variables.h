#pragma once
// Every environment variable the program reads, with what it means: the
// lookups name their variable from this table and --help lists the table,
// so the help never leaves one out. Header only: a table and a lookup.
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace k1 {

struct environment_variable {
  const char* name;     // the one a lookup reads
  const char* shown;    // in --help: the name, or the names read together
  const char* meaning;  // for --help, in a few words
};

namespace environment {

inline constexpr environment_variable midi_port{"K1TONQUILL_MIDI", "K1TONQUILL_MIDI",
                                                "the port used without --midi or --emulate"};
inline constexpr environment_variable no_color{"NO_COLOR", "NO_COLOR", "when set and not empty, the monochrome screen"};
inline constexpr environment_variable term{"TERM", "TERM", "the terminal type"};
// Read by setlocale, in this order; the first one set counts.
inline constexpr environment_variable locale{"LC_ALL", "LC_ALL, LC_CTYPE, LANG",
                                             "a UTF-8 locale shows the frames and blocks as drawn"};
inline constexpr environment_variable data_home{
    "XDG_DATA_HOME", "XDG_DATA_HOME",
    "an absolute path: the patch library's catalogue is k1tonquill/library.sqlite in it"};
inline constexpr environment_variable home{
    "HOME", "HOME", "without XDG_DATA_HOME, the catalogue is ~/.local/share/k1tonquill/library.sqlite"};

}  // namespace environment

// In the order --help lists them.
inline constexpr std::array<const environment_variable*, 6> environment_variables{
    &environment::midi_port, &environment::no_color,  &environment::term,
    &environment::locale,    &environment::data_home, &environment::home};

// The value of `v`, or nothing when it is unset.
inline std::optional<std::string> environment_value(const environment_variable& v) {
  const char* value = std::getenv(v.name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace k1
