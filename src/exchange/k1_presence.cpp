// The one question at start-up: does a K1 answer at all?
#include <string>

#include "exchange/k1_messages.h"
#include "exchange/midi_wait.h"
#include "exchange/transfer.h"

namespace k1 {
namespace {
constexpr double presence_time_limit = 2.0;
// The K1's answer after its F0: 40 00 61 00 03 F7.
constexpr int answer_bytes_after_start = 6;
const std::string k1_silent_text = "  K1 not Responding...        Make sure that RCV CH =1    and RCV EXCL =ON";
}  // namespace

void check_k1_presence(program& p) {
  p.mpu.mpu_clear_input();
  put_bytes(p, presence_request.data(), presence_request.size());

  const double deadline = p.m.time_of_day() + presence_time_limit;
  bool answered = false;
  for (;;) {
    const int16_t byte = p.mpu.mpu_get_byte();
    const bool started = byte == sysex::start;
    if (p.m.time_of_day() > deadline) {
      p.mpu.mpu_clear_input();
      p.st.message_text = k1_silent_text;
      p.st.message_box_bottom_row = 19;
      break;
    }
    if (started) {
      answered = true;
      break;
    }
    if (byte < 0) p.m.poll(wait_reason::timed);
  }

  // The rest of the answer is dropped; it may still be on its way.
  for (int i = 0; i < answer_bytes_after_start; ++i) {
    if (!answered) {
      p.mpu.mpu_get_byte();
    } else if (next_byte(p, deadline) < 0) {
      break;
    }
  }
  p.mpu.mpu_clear_input();
}

}  // namespace k1
