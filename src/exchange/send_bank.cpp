// Sending a bank file to the K1 and hearing its answer to every block.
#include "exchange/send_bank.h"

#include <algorithm>
#include <string>

#include "exchange/bank_file.h"
#include "exchange/k1_messages.h"
#include "exchange/message_wait.h"

namespace k1 {
namespace {

constexpr double answer_time_limit = 10.0;
// The K1 rests after the first two blocks at most, whatever a file holds.
constexpr size_t most_pauses = 2;
constexpr size_t most_blocks = most_pauses + 1;
// An F7 below this offset (counted from 1) ends an inner block of a file
// sent as it stands.
constexpr size_t inner_block_limit = size_t(all_data_threshold);

const std::string time_out_text = "     Time out Error...           K1 not Responding";
const std::string looped_text = "  MIDI Out is looped to In!";

// F0 40 ch ss 00 03 F7, in full: the K1's answer to a block.
bool is_write_answer(std::span<const uint8_t> m, uint8_t channel) {
  return m.size() == 7 && m[1] == sysex::kawai && m[2] == channel && m[4] == sysex::group && m[5] == sysex::k1_machine;
}

// The K1's answers, matched to the blocks in the order they were sent, and
// our own messages should a thru loop bring them back.
class answer_collector {
 public:
  answer_collector(message_wait& wait, size_t blocks, uint8_t channel)
      : wait_(wait), answers_(blocks), channel_(channel) {}

  // What goes out is read as the K1 would read it, so that its messages
  // are known when they come back.
  void sent(uint8_t byte) {
    if (outgoing_.feed(byte) == sysex_event::message) {
      own_.emplace_back(outgoing_.last().begin(), outgoing_.last().end());
    }
  }
  void block_sent() { ++blocks_sent_; }

  // Takes what has come in so far, without waiting.
  void take_waiting() {
    for (int turns = 0; turns < mpu_receive_buffer_size; ++turns) {
      if (!handle(wait_.next_waiting())) return;
    }
  }
  // Takes what comes until `until`, dropping keys, as a pause does.
  void rest_until(double until) {
    const wait_limits limits{.start_by = until, .end_by = until, .drop_keys = true};
    while (handle(wait_.next(limits))) {
    }
  }
  // Waits until every block has its answer or `until` passes.
  void await_answers(double until) {
    const wait_limits limits{.start_by = until, .end_by = until};
    while (next_unanswered_ < answers_.size() && handle(wait_.next(limits))) {
    }
  }

  const std::vector<std::optional<uint8_t>>& answers() const { return answers_; }
  bool heard_the_k1() const { return heard_the_k1_; }
  bool heard_ourselves() const { return heard_ourselves_; }

 private:
  // False once the wait has nothing more to give.
  bool handle(wait_end end) {
    if (end == wait_end::timed_out) return false;
    if (end == wait_end::overrun) {
      // Lost bytes are lost answers: what comes after them still counts.
      wait_.clear_input();
      return true;
    }
    if (wait_.event() != sysex_event::message) return true;
    const std::span<const uint8_t> m = wait_.reader().last();
    if (is_write_answer(m, channel_)) {
      heard_the_k1_ = true;
      // An answer before any block of ours has gone is no answer to it.
      if (next_unanswered_ < blocks_sent_) answers_[next_unanswered_++] = m[3];
    } else if (std::any_of(own_.begin(), own_.end(), [&](const std::vector<uint8_t>& own) {
                 return std::equal(m.begin(), m.end(), own.begin(), own.end());
               })) {
      heard_ourselves_ = true;
    }
    return true;
  }

  message_wait& wait_;
  std::vector<std::optional<uint8_t>> answers_;
  uint8_t channel_;
  size_t next_unanswered_ = 0;
  size_t blocks_sent_ = 0;
  sysex_reader outgoing_;
  std::vector<std::vector<uint8_t>> own_;
  bool heard_the_k1_ = false;
  bool heard_ourselves_ = false;
};

uint8_t byte_to_send(const send_request& request, size_t block_start, size_t position, size_t blocks) {
  if (request.target) {
    if (position == block_start + 6) return request.target->memory_byte;
    if (position == block_start + 7 && blocks == 1) return request.target->bank_start_number;
  }
  return request.bytes[position];
}

send_result result_of(const answer_collector& answers) {
  send_result result;
  result.answers = answers.answers();
  result.outcome = send_outcome::written;
  for (size_t b = 0; b < result.answers.size(); ++b) {
    const std::optional<uint8_t>& code = result.answers[b];
    if (code == write_answer::written) continue;
    result.block = b;
    if (code) {
      result.outcome = send_outcome::refused;
      result.code = *code;
    } else {
      const bool looped = answers.heard_ourselves() && !answers.heard_the_k1();
      result.outcome = looped ? send_outcome::looped : send_outcome::unanswered;
    }
    break;
  }
  return result;
}

}  // namespace

send_request bank_send_request(const bank_image& bank, std::optional<send_target> target) {
  send_request request;
  request.bytes = bank.bytes;
  for (const bank_block& b : bank.blocks) request.block_ends.push_back(b.offset + b.length());
  request.target = target;
  return request;
}

std::optional<send_request> sysex_file_send_request(std::span<const uint8_t> file) {
  if (file.empty() || file.front() != sysex::start || file.size() > longest_sysex_message) return std::nullopt;
  send_request request;
  request.bytes.assign(file.begin(), file.end());
  if (file.size() > size_t(all_data_threshold)) {
    for (size_t i = 0; i < file.size() && request.block_ends.size() < most_pauses; ++i) {
      if (file[i] == sysex::end && i + 1 < inner_block_limit) request.block_ends.push_back(i + 1);
    }
  }
  request.block_ends.push_back(file.size());
  return request;
}

send_result send_bank(mpu_driver& mpu, machine& m, const send_request& request) {
  const size_t total = request.bytes.size();
  // Past the third block no more rests are made and no more answers
  // awaited than an All Data bank has: the rest goes out after it.
  std::vector<size_t> ends;
  for (size_t end : request.block_ends) {
    if (ends.size() == most_blocks) break;
    if (end > (ends.empty() ? 0 : ends.back()) && end <= total) ends.push_back(end);
  }
  if (ends.empty()) ends.push_back(total);

  message_wait wait(mpu, m);
  answer_collector answers(wait, ends.size(), request.channel);
  wait.clear_input();

  size_t position = 0;
  const auto put_up_to = [&](size_t end, size_t block, size_t block_start) {
    for (; position < end; ++position) {
      const uint8_t byte = byte_to_send(request, block_start, position, ends.size());
      mpu.mpu_put_byte(byte);
      answers.sent(byte);
      answers.take_waiting();
      if (request.progress) request.progress({block + 1, ends.size(), position + 1, total});
    }
  };
  for (size_t block = 0; block < ends.size(); ++block) {
    put_up_to(ends[block], block, position);
    answers.block_sent();
    if (block + 1 < ends.size()) {
      // The K1 gets its full rest from the moment the block's last byte
      // has left; its answer is taken whenever it comes.
      mpu.mpu_flush_output();
      answers.rest_until(m.time_of_day() + request.pause_seconds);
    }
  }
  // The trailing byte, which no block holds.
  put_up_to(total, ends.size() - 1, total + 1);
  mpu.mpu_flush_output();
  answers.await_answers(m.time_of_day() + answer_time_limit);
  wait.clear_input();
  return result_of(answers);
}

k1_message send_report(const send_result& result) {
  switch (result.outcome) {
    case send_outcome::written: return {"    Write Successful...", 17};
    case send_outcome::unanswered: return {time_out_text, 18};
    case send_outcome::looped: return {looped_text, 17};
    case send_outcome::refused: break;
  }
  switch (result.code) {
    case write_answer::written: return {"    Write Successful...", 17};
    case write_answer::data_error: return {"    Data Send Error!", 17};
    case write_answer::write_protected: return {"    K1 is Write Protected", 17};
    case write_answer::no_ram_card: return {"    No RAM Card Installed!", 17};
    default: return {"   Unknown Error Detected!", 17};
  }
}

}  // namespace k1
