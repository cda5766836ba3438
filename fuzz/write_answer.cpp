// Any byte stream, any timing, as the K1's answers to the blocks of a bank
// it is sent. The first byte picks the bank (even: a Single bank, odd:
// All Data); the rest are the answers (laid out in time as fuzz_support.h
// says), the n-th sent once the n-th block has left the wire. Exactly the
// bank goes out, the send ends within its limits with one of the known
// answers or the time-out, and it claims success or names a refusal only
// for answers that came whole on the line as the program read it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "exchange/send_bank.h"
#include "fuzz_support.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "program/program.h"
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
    {"    Write Successful...", 17},     {"    Data Send Error!", 17},       {"    K1 is Write Protected", 17},
    {"    No RAM Card Installed!", 17},  {"   Unknown Error Detected!", 17}, {time_out_text, 18},
    {"  MIDI Out is looped to In!", 17},
};

// The emulated K1's own bank, as a bank file.
std::vector<uint8_t> bank_file(bool all_data) {
  k1::virtual_clock clock;
  const k1::emulated_k1 synth(clock);
  std::vector<uint8_t> file;
  const std::vector<uint8_t> banks = all_data ? std::vector<uint8_t>{0x00, 0x20, 0x40} : std::vector<uint8_t>{0x00};
  for (uint8_t bank : banks) {
    const std::vector<uint8_t> records = synth.bank(0x00, bank);
    file.insert(file.end(), {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, bank});
    file.insert(file.end(), records.begin(), records.end());
    file.push_back(0xF7);
  }
  file.push_back(0x00);
  return file;
}

// How often F0 40 00 `code` 00 03 F7 stands in the stream.
size_t whole_answers_with(const std::vector<uint8_t>& stream, uint8_t code) {
  const std::vector<uint8_t> answer = {0xF0, 0x40, 0x00, code, 0x00, 0x03, 0xF7};
  size_t found = 0;
  for (size_t i = 0; i + answer.size() <= stream.size(); ++i) {
    if (std::equal(answer.begin(), answer.end(), stream.begin() + std::ptrdiff_t(i))) ++found;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool all_data = (data[0] & 1) != 0;
  static const std::vector<uint8_t> files[2] = {bank_file(false), bank_file(true)};
  const std::vector<uint8_t>& file = files[all_data ? 1 : 0];
  const std::vector<k1::fuzzing::answer> answers = k1::fuzzing::split_answers({data + 1, size - 1});

  k1::testing::test_machine tm;
  k1::fuzzing::timed_link link;
  k1::mpu401_card card(tm.bus, &link);
  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  require(k1::is_set(p.st.mpu_present_flag), "the interface is found");

  std::vector<uint8_t> sent;
  size_t blocks_sent = 0;
  link.on_message = [&](const std::vector<uint8_t>& message, double sent_at) {
    sent.insert(sent.end(), message.begin(), message.end());
    if (blocks_sent < answers.size()) link.schedule(sent_at, answers[blocks_sent]);
    ++blocks_sent;
  };

  const double start = tm.clock.now();
  const auto bank = k1::read_bank_image(file);
  require(bank.has_value(), "the emulated K1's bank is a bank");
  const k1::send_result result = k1::send_bank(p.mpu, p.m, k1::bank_send_request(*bank, k1::send_target{0, 0}));
  const k1::k1_message message = k1::send_report(result);

  // The answers are judged on the line as the program read it: answers
  // that overlap in time interleave there, and may make a whole answer
  // that neither of them is alone.
  std::vector<uint8_t> line;
  for (uint8_t b : link.delivered()) {
    if (!k1::sysex::is_real_time(b)) line.push_back(b);
  }

  const auto known = known_answers.find(message.text);
  require(known != known_answers.end(), "the answer is one of the known ones or the time-out");
  require(message.bottom_row == known->second, "the message box fits the answer");
  require(sent == std::vector<uint8_t>(file.begin(), file.end() - 1), "exactly the bank's blocks go out");
  require(result.answers.size() == bank->blocks.size(), "one answer is awaited for each block");
  if (result.outcome == k1::send_outcome::written) {
    require(whole_answers_with(line, k1::write_answer::written) >= bank->blocks.size(),
            "success needs a whole answer for every block");
  }
  if (result.outcome == k1::send_outcome::refused) {
    require(whole_answers_with(line, result.code) >= 1, "a refusal is a whole answer on the line");
  }
  const double wire_time = double(file.size()) * k1::midi_byte_seconds;
  const double pauses = all_data ? 2 * k1::default_block_pause : 0.0;
  require(tm.clock.now() - start <= wire_time + pauses + answer_time_limit + 2 * deadline_slack,
          "the send ends within its limits");
  p.mpu.mpu_uninstall();
  return 0;
}
