#include "cli/audition_options.h"

#include <charconv>

#include "cli/command.h"
#include "cli/k1_slot_argument.h"
#include "exchange/bank_file.h"

namespace k1 {

long number_option(const parsed_arguments& a, const std::string& name, long low, long high, long otherwise,
                   const std::string& what) {
  const auto given = a.options.find(name);
  if (given == a.options.end()) return otherwise;
  const std::string& text = given->second;
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    fail_usage(name + " " + text + ": " + what);
  }
  return value;
}

std::optional<k1_slot> audition_at_of(const parsed_arguments& a) {
  const auto at = a.options.find(std::string(audition_at_option.name));
  if (at == a.options.end()) return std::nullopt;
  const k1_slot slot = k1_slot_from_argument(at->second);
  if (slot.memory_byte != internal_memory) {
    fail_usage("--at " + k1_slot_text(slot) + ": a program change selects the internal memory: I:, i: or MI:");
  }
  return slot;
}

uint8_t audition_channel_of(const parsed_arguments& a) {
  return uint8_t(number_option(a, std::string(audition_channel_option.name), 1, 16, 1, "a MIDI channel from 1 to 16") -
                 1);
}

}  // namespace k1
