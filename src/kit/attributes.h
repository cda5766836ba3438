#pragma once
// Colour attributes as the kit writes them: the swapped form of a light bar
// and the monochrome form used on a monochrome adapter.
#include <cstdint>

namespace k1 {

// Foreground and background exchanged; the blink bit stays.
uint8_t swapped_colours(uint8_t attr);

// Light text on a dark ground (normal or intense) or dark on light
// (reversed), chosen by which of the two colours is the brighter one, so an
// attribute and its swapped form stay apart on a monochrome screen.
uint8_t monochrome_form(uint8_t attr);

// One step brighter, or reversed when already bright: how a highlighted
// button stands out.
uint8_t highlighted(uint8_t attr);

// What a window casts on the cells right and below it.
constexpr uint8_t shadow_attribute = 0x08;

}  // namespace k1
