#pragma once
// The MPU-401's two ports as a PC sees them: the one definition the
// driver that talks to the interface and the card that plays it share, so
// the two cannot drift apart on a bit.
#include <cstdint>

namespace k1::mpu401 {

// The data port sits at the base port, the status and command port at
// the next one up.
constexpr uint16_t default_port = 0x330;
constexpr uint16_t data_port(uint16_t base) { return base; }
constexpr uint16_t status_port(uint16_t base) { return uint16_t(base + 1); }

// Status port bits, set while they hold: the interface cannot take a byte
// yet; there is nothing to read at the data port.
constexpr uint8_t status_output_busy = 0x40;
constexpr uint8_t status_input_empty = 0x80;

// Commands written to the status port, and the acknowledge the interface
// puts at the data port for each (a reset in UART mode included).
constexpr uint8_t command_reset = 0xFF;
constexpr uint8_t command_uart_mode = 0x3F;
constexpr uint8_t command_version = 0xAC;
constexpr uint8_t acknowledge = 0xFE;
// What follows the acknowledge of command_version.
constexpr uint8_t version = 0x15;

}  // namespace k1::mpu401
