#include "exchange/midi_wait.h"

#include "exchange/k1_messages.h"

namespace k1 {

int16_t next_byte(program& p, double deadline) {
  for (;;) {
    const int16_t byte = p.mpu.mpu_get_byte();
    if (byte >= 0) return byte;
    if (p.m.time_of_day() > deadline) return -1;
    p.m.poll(wait_reason::timed);
  }
}

int16_t next_message_byte(program& p, double deadline) {
  for (;;) {
    const int16_t byte = next_byte(p, deadline);
    if (byte < 0 || !sysex::is_real_time(byte)) return byte;
    // A steady stream of clock bytes must not hold the wait open forever.
    if (p.m.time_of_day() > deadline) return -1;
  }
}

void put_bytes(program& p, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) p.mpu.mpu_put_byte(bytes[i]);
}

}  // namespace k1
