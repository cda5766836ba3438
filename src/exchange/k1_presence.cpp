// The one question at start-up: does a K1 answer at all?
#include "exchange/k1_presence.h"

#include <algorithm>
#include <string>

#include "exchange/k1_messages.h"
#include "exchange/message_wait.h"

namespace k1 {
namespace {

constexpr double presence_time_limit = 2.0;
const std::string k1_silent_text = "  K1 not Responding...        Make sure that RCV CH =1    and RCV EXCL =ON";
const std::string looped_text = "  MIDI Out is looped to In!";

}  // namespace

// Any whole Kawai message that is not our request read back counts as the
// K1's answer: the program has never asked more of it.
presence_outcome check_k1_presence(mpu_driver& mpu, machine& m) {
  message_wait wait(mpu, m);
  wait.clear_input();
  put_bytes(mpu, presence_request);
  const double asked = wait.now();
  const wait_limits limits{.start_by = asked + presence_time_limit, .end_by = asked + presence_time_limit};

  presence_outcome outcome = presence_outcome::silent;
  for (;;) {
    const wait_end end = wait.next(limits);
    if (end == wait_end::timed_out) break;
    if (end == wait_end::overrun) {
      wait.clear_input();
      continue;
    }
    if (wait.event() != sysex_event::message) continue;
    const std::span<const uint8_t> message = wait.reader().last();
    if (std::equal(message.begin(), message.end(), presence_request.begin(), presence_request.end())) {
      outcome = presence_outcome::looped;
    } else if (message[1] == sysex::kawai) {
      outcome = presence_outcome::answered;
      break;
    }
  }
  wait.clear_input();
  return outcome;
}

k1_message presence_report(presence_outcome outcome) {
  switch (outcome) {
    case presence_outcome::answered: return {"", 19};
    case presence_outcome::silent: return {k1_silent_text, 19};
    case presence_outcome::looped: return {looped_text, 17};
  }
  return {"", 19};
}

}  // namespace k1
