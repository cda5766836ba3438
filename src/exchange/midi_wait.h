#pragma once
// Waiting for bytes from the K1 against a deadline on the time of day.
#include <cstdint>

#include "program.h"

namespace k1 {

// The next byte of the receive buffer that belongs to a message (real-time
// bytes are skipped), waiting at the polling point while none is there;
// -1 once the time of day has passed `deadline`.
int16_t next_message_byte(program& p, double deadline);

// Any next byte, real-time bytes included, waited for the same way.
int16_t next_byte(program& p, double deadline);

// Sends `bytes` one after the other through the driver.
void put_bytes(program& p, const uint8_t* bytes, size_t count);

}  // namespace k1
