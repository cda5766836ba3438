#pragma once
// The master 8259's ports as a PC sees them, shared by the controller on
// the emulated bus and the driver that masks its line and ends its
// interrupts.
#include <cstdint>

namespace k1 {

constexpr uint16_t pic_command_port = 0x20;
constexpr uint16_t pic_mask_port = 0x21;
// The non-specific end of interrupt, written to the command port.
constexpr uint8_t pic_end_of_interrupt = 0x20;

}  // namespace k1
