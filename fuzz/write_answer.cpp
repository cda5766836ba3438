// Any byte stream, any timing, as the K1's answer to a bank it was sent
// (laid out in time as fuzz_support.h says). The wait ends within its ten
// seconds with one of the known answers or the time-out.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exchange/k1_messages.h"
#include "exchange/transfer.h"
#include "fuzz_support.h"
#include "platform/bus/mpu401_card.h"
#include "program.h"
#include "shell/startup.h"
#include "support/test_machine.h"

namespace {

using k1::fuzzing::require;

constexpr double answer_time_limit = 10.0;
// A wait may overrun its deadline by one polling interval, no more.
constexpr double deadline_slack = 2 * k1::poll_interval;

const std::string time_out_text = "     Time out Error...           K1 not Responding";
// Each message with the message box row that shows it.
const std::map<std::string, int16_t> known_answers = {
    {"    Write Successful...", 17},   {"    Data Send Error!", 17},
    {"    K1 is Write Protected", 17}, {"    No RAM Card Installed!", 17},
    {"   Unknown Error Detected!", 17}, {time_out_text, 18},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  k1::testing::test_machine tm;
  k1::fuzzing::timed_link link;
  k1::mpu401_card card(tm.bus, &link);
  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  require(k1::is_set(p.st.mpu_present_flag), "the interface is found");

  bool any_message_start = false;
  const double start = tm.clock.now();
  for (const k1::fuzzing::answer& a : k1::fuzzing::split_answers({data, size})) {
    link.schedule(start, a);
    for (const k1::fuzzing::timed_byte& b : a) any_message_start = any_message_start || b.byte == k1::sysex::start;
  }

  k1::await_write_answer(p);

  const auto known = known_answers.find(p.st.message_text);
  require(known != known_answers.end(), "the answer is one of the known ones or the time-out");
  require(p.st.message_box_bottom_row == known->second, "the message box fits the answer");
  require(any_message_start || p.st.message_text == time_out_text, "no answer is read without an F0");
  require(tm.clock.now() - start <= answer_time_limit + deadline_slack, "the wait ends within its limit");
  p.mpu.mpu_uninstall();
  return 0;
}
