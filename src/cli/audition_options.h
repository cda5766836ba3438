#pragma once
// Where and on which channel a patch is auditioned, as `audition` and the
// library's browser take it from the command line.
#include <cstdint>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "exchange/k1_slot.h"

namespace k1 {

inline constexpr option_rule audition_at_option{"--at", true};
inline constexpr option_rule audition_channel_option{"--channel", true};

// --at K1SLOT, which must be internal: a program change selects the
// internal memory alone. Unset when not given.
std::optional<k1_slot> audition_at_of(const parsed_arguments& a);
// --channel N, 1 to 16 (1 when not given), as the wire counts it: 0-15.
uint8_t audition_channel_of(const parsed_arguments& a);

// The option `name` as a whole number from `low` to `high`, `otherwise`
// when not given; a usage failure saying `what` it must be.
long number_option(const parsed_arguments& a, const std::string& name, long low, long high, long otherwise,
                   const std::string& what);

}  // namespace k1
