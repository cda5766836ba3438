/*
 * Requested lines wait in one bit set and move to another while served, so a line raised again
 * during service is remembered.
 */
#include "platform/bus/pic8259.h"

namespace k1 {

uint8_t pic8259::read_port(uint16_t port) {
  if (port == pic_mask_port) return mask_;
  return request_;
}

void pic8259::write_port(uint16_t port, uint8_t value) {
  if (port == pic_mask_port) {
    mask_ = value;
    return;
  }
  if (value == pic_end_of_interrupt) {
    ++eoi_count_;
    // Ends only the lowest-numbered line in service.
    for (int line = 0; line < 8; ++line) {
      if (in_service_ & (1u << line)) {
        in_service_ &= uint8_t(~(1u << line));
        return;
      }
    }
  }
}

std::optional<int> pic8259::pending() const {
  const uint8_t ready = request_ & uint8_t(~mask_);
  for (int line = 0; line < 8; ++line) {
    if (in_service_ & (1u << line)) return std::nullopt;
    if (ready & (1u << line)) return line;
  }
  return std::nullopt;
}

void pic8259::acknowledge(int line) {
  request_ &= uint8_t(~(1u << line));
  in_service_ |= uint8_t(1u << line);
}

}  // namespace k1
