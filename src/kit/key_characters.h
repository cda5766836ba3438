#pragma once
// The character codes of the keys the kit and its screens read by their
// character rather than their scan code.
#include <cstdint>

namespace k1 {

constexpr uint8_t backspace_character = 8;
constexpr uint8_t tab_character = 9;
constexpr uint8_t enter_character = 13;
constexpr uint8_t escape_character = 27;
constexpr uint8_t space_character = 32;
constexpr uint8_t delete_character = 127;

}  // namespace k1
