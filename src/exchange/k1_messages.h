#pragma once
// Every System Exclusive byte the program exchanges with the Kawai K1.
#include <array>
#include <cstdint>
#include <vector>

namespace k1 {

namespace sysex {
constexpr uint8_t start = 0xF0;
constexpr uint8_t end = 0xF7;
constexpr uint8_t kawai = 0x40;
constexpr uint8_t function_presence_request = 0x60;
constexpr uint8_t function_presence_answer = 0x61;
constexpr uint8_t function_block_request = 0x01;
constexpr uint8_t function_block_dump = 0x21;
constexpr uint8_t group = 0x00;
constexpr uint8_t k1_machine = 0x03;
// Real-time bytes may arrive between any two bytes of a message.
constexpr bool is_real_time(int byte) { return byte >= 0xF8 && byte <= 0xFF; }
}  // namespace sysex

namespace write_answer {
constexpr uint8_t written = 0x40;
constexpr uint8_t data_error = 0x41;
constexpr uint8_t write_protected = 0x42;
constexpr uint8_t no_ram_card = 0x43;
}  // namespace write_answer

constexpr std::array<uint8_t, 5> presence_request = {0xF0, 0x40, 0x00, 0x60, 0xF7};

// F0 40 channel 01 00 03 memory bank F7.
inline std::array<uint8_t, 9> block_request(uint8_t channel, uint8_t memory_byte, uint8_t bank_start_number) {
  return {0xF0, 0x40, channel, 0x01, 0x00, 0x03, memory_byte, bank_start_number, 0xF7};
}

}  // namespace k1
