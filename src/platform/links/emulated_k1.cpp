#include "platform/links/emulated_k1.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace k1 {
namespace {

constexpr uint8_t sysex_start = 0xF0;
constexpr uint8_t sysex_end = 0xF7;
constexpr uint8_t kawai = 0x40;
constexpr uint8_t answering_channel = 0x00;
constexpr uint8_t function_presence_request = 0x60;
constexpr uint8_t function_presence_answer = 0x61;
constexpr uint8_t function_block_request = 0x01;
constexpr uint8_t function_block_dump = 0x21;
constexpr uint8_t function_patch_request = 0x00;
constexpr uint8_t function_patch_dump = 0x20;
constexpr uint8_t group = 0x00;
constexpr uint8_t machine_k1 = 0x03;
constexpr uint8_t written = 0x40;
constexpr uint8_t data_error = 0x41;
constexpr uint8_t write_protected = 0x42;
constexpr uint8_t no_ram_card = 0x43;
constexpr uint8_t active_sensing = 0xFE;
constexpr uint8_t timing_clock = 0xF8;

// The synth takes a moment to turn a request around.
constexpr double answer_delay = 0.001;
// The panel's patch goes out this long after the link opens.
constexpr double panel_delay = 1.0;
constexpr double sensing_interval = 0.3;
// Longer than any block dump; a message beyond this is kept no further.
constexpr size_t longest_message = 16384;
constexpr size_t header_length = 8;

bool is_real_time(uint8_t byte) { return byte >= 0xF8; }

size_t bank_record_size(uint8_t bank_start) {
  return bank_start == k1_memory::multi_bank ? k1_memory::multi_record_size : k1_memory::single_record_size;
}

size_t bank_length(uint8_t bank_start) { return k1_memory::records_per_bank * bank_record_size(bank_start); }

size_t bank_offset(uint8_t bank_start) { return k1_memory::record_offset(bank_start); }

bool is_dump(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 3 && (bytes[3] == function_block_dump || bytes[3] == function_patch_dump);
}

bool is_memory(uint8_t memory) { return memory == k1_memory::internal || memory == k1_memory::card; }

std::vector<uint8_t> short_answer(uint8_t function) {
  return {sysex_start, kawai, answering_channel, function, group, machine_k1, sysex_end};
}

// F0 40 00 function 00 03: the header every message to a K1 begins with.
bool has_k1_header(const std::vector<uint8_t>& m) { return m.size() >= 7 && m[4] == group && m[5] == machine_k1; }

}  // namespace

emulated_k1::emulated_k1(const clock& time, k1_options options)
    : options_(options),
      internal_(factory_memory(k1_memory::internal)),
      card_(factory_memory(k1_memory::card)),
      wire_free_(time.now()),
      next_sense_(time.now() + sensing_interval),
      bad_record_left_(options.bad_record) {
  if (options.panel >= 0 && size_t(options.panel) < k1_memory::records) panel_at_ = time.now() + panel_delay;
}

bool emulated_k1::send(uint8_t byte, double when) {
  // A byte is whole once its stop bit is in.
  const double whole = options_.fast ? when : when + midi_byte_seconds;
  // A thru loop hands each byte on as it comes, before the synth has
  // taken in the message it may end.
  if (options_.echo) echo_back(byte, whole);
  take(byte, whole);
  return true;
}

// The loop merges into the synth's own output a byte at a time; what the
// synth is sending goes out first.
void emulated_k1::echo_back(uint8_t byte, double at) {
  // An idle wire cannot deliver the echo before the byte has come in. Unless fast is set, an echo
  // on an idle wire arrives two byte times after when: one to come in, one to go out.
  wire_free_ = std::max(wire_free_, at);
  put_on_wire(byte);
}

void emulated_k1::take(uint8_t byte, double at) {
  // Real-time bytes may fall inside a message, so they are dropped before they can break it off.
  if (is_real_time(byte)) return;
  // A new F0 in mid-message starts over; the unfinished message gets no answer.
  if (byte == sysex_start) {
    incoming_.assign(1, byte);
    in_sysex_ = true;
    overlong_ = false;
    return;
  }
  if (!in_sysex_) return;
  if (byte == sysex_end) {
    in_sysex_ = false;
    incoming_.push_back(byte);
    // An overlong message is not recorded but is still answered, so that a dump can be refused
    // with data_error.
    if (!overlong_) received_.push_back(incoming_);
    answer(incoming_, at);
    return;
  }
  if (byte & 0x80) {
    // Any other status byte breaks the message off.
    in_sysex_ = false;
    return;
  }
  if (incoming_.size() < longest_message) {
    incoming_.push_back(byte);
  } else {
    overlong_ = true;
  }
}

void emulated_k1::answer(const std::vector<uint8_t>& m, double at) {
  if (m.size() < 5 || m[1] != kawai || m[2] != answering_channel) return;
  switch (m[3]) {
    case function_presence_request:
      if (m.size() == 5) transmit(short_answer(function_presence_answer), at);
      return;
    case function_block_request: answer_block_request(m, at); return;
    case function_block_dump: answer_block_dump(m, at); return;
    case function_patch_request: answer_patch_request(m, at); return;
    case function_patch_dump: answer_patch_dump(m, at); return;
    default: return;
  }
}

void emulated_k1::answer_block_request(const std::vector<uint8_t>& m, double at) {
  // Nine bytes are the eight of the header and F7. A request that fails a check here gets no
  // reply, not even for a missing card, whereas a dump to a missing card is answered with
  // no_ram_card.
  if (overlong_ || m.size() != 9 || !has_k1_header(m)) return;
  const uint8_t memory = m[6];
  const uint8_t bank_start = m[7];
  if (!is_memory(memory) || !k1_memory::is_bank_start(bank_start)) return;
  if (memory == k1_memory::card && !options_.card) return;
  // The bank after the one asked for, as a late answer to another
  // request would bring it.
  const uint8_t served = options_.wrong_bank ? uint8_t((bank_start + 0x20) % 0x60) : bank_start;
  std::vector<uint8_t> dump = {sysex_start, kawai, answering_channel, function_block_dump, group, machine_k1,
                               memory,      served};
  std::vector<uint8_t> records = bank(memory, served);
  if (bad_record_left_ > 0) {
    const size_t size = bank_record_size(served);
    // Records count from 1 here: for 2 the index is 2 * size - 1, the last byte of the second
    // record. The number must not exceed the records in a bank. The change is made in a copy, so
    // the memory keeps its good checksum.
    uint8_t& checksum = records[size_t(bad_record_left_) * size - 1];
    // The mask keeps the byte below 0x80, as a data byte must be; 0x7F becomes 0x00.
    checksum = uint8_t((checksum + 1) & 0x7F);
    bad_record_left_ = 0;
  }
  dump.insert(dump.end(), records.begin(), records.end());
  dump.push_back(sysex_end);
  // Only the first stall bytes go out, so F7 is missing: 10 leaves the header and two record
  // bytes, 0 leaves nothing. A negative value turns this off.
  if (options_.stall >= 0 && size_t(options_.stall) < dump.size()) dump.resize(size_t(options_.stall));
  transmit(dump, at);
}

void emulated_k1::answer_patch_request(const std::vector<uint8_t>& m, double at) {
  if (overlong_ || m.size() != 9 || !has_k1_header(m)) return;
  const uint8_t memory = m[6];
  const uint8_t number = m[7];
  if (!is_memory(memory) || number >= k1_memory::records) return;
  if (memory == k1_memory::card && !options_.card) return;
  // The next patch, as a late answer to another request would bring it.
  const size_t served = options_.wrong_bank ? (number + 1) % k1_memory::records : number;
  std::vector<uint8_t> dump = patch_dump_of(memory, served);
  if (options_.stall >= 0 && size_t(options_.stall) < dump.size()) dump.resize(size_t(options_.stall));
  transmit(dump, at);
}

// F0 40 00 20 00 03 mm pp, the record, F7; the record spoilt when it is
// the one badrecord names within its bank.
std::vector<uint8_t> emulated_k1::patch_dump_of(uint8_t memory, size_t number) {
  std::vector<uint8_t> dump = {sysex_start, kawai,  answering_channel, function_patch_dump, group,
                               machine_k1,  memory, uint8_t(number)};
  std::vector<uint8_t> bytes = record(memory, number);
  if (bad_record_left_ > 0 && size_t(bad_record_left_) == number % k1_memory::records_per_bank + 1) {
    bytes.back() = uint8_t((bytes.back() + 1) & 0x7F);
    bad_record_left_ = 0;
  }
  dump.insert(dump.end(), bytes.begin(), bytes.end());
  dump.push_back(sysex_end);
  return dump;
}

void emulated_k1::answer_patch_dump(const std::vector<uint8_t>& m, double at) {
  if (m.size() < header_length || !has_k1_header(m)) return;
  const uint8_t code = overlong_ ? data_error : write_patch(m);
  if (!options_.no_answer) transmit(short_answer(code), at);
}

uint8_t emulated_k1::write_patch(const std::vector<uint8_t>& m) {
  const uint8_t memory = m[6];
  const uint8_t number = m[7];
  if (!is_memory(memory) || number >= k1_memory::records) return data_error;
  if (memory == k1_memory::card && !options_.card) return no_ram_card;
  if (options_.protect) return write_protected;
  const size_t size = k1_memory::record_size(number);
  if (m.size() != header_length + size + 1) return data_error;
  const std::span<const uint8_t> bytes(m.data() + header_length, size);
  if (!record_checksum_ok(bytes)) return data_error;
  set_record(memory, number, bytes);
  return written;
}

void emulated_k1::send_panel_patch_until(double t) {
  if (panel_at_ > t) return;
  const double at = panel_at_;
  panel_at_ = never;
  transmit(patch_dump_of(options_.panel_memory, size_t(options_.panel)), at);
}

// When the panel's first byte would be in, were it sent now.
double emulated_k1::panel_first_arrival() const {
  if (options_.silent || panel_at_ == never) return never;
  const double start =
      std::max(wire_free_, (options_.fast ? panel_at_ : panel_at_ + answer_delay) + double(options_.late_ms) / 1000.0);
  return options_.fast ? start : start + midi_byte_seconds;
}

void emulated_k1::answer_block_dump(const std::vector<uint8_t>& m, double at) {
  if (m.size() < header_length || !has_k1_header(m)) return;
  const uint8_t code = overlong_ ? data_error : write_block(m);
  if (!options_.no_answer) transmit(short_answer(code), at);
}

// The order of the checks decides which code is reported: a missing card comes before write
// protection, and both come before a wrong length or checksum.
uint8_t emulated_k1::write_block(const std::vector<uint8_t>& m) {
  const uint8_t memory = m[6];
  const uint8_t bank_start = m[7];
  if (!is_memory(memory) || !k1_memory::is_bank_start(bank_start)) return data_error;
  if (memory == k1_memory::card && !options_.card) return no_ram_card;
  if (options_.protect) return write_protected;
  if (m.size() != header_length + bank_length(bank_start) + 1) return data_error;
  const std::span<const uint8_t> records(m.data() + header_length, bank_length(bank_start));
  const size_t size = bank_record_size(bank_start);
  // Every record is checked before anything is stored, so one bad checksum leaves the whole bank
  // as it was.
  for (size_t r = 0; r < k1_memory::records_per_bank; ++r) {
    if (!record_checksum_ok(records.subspan(r * size, size))) return data_error;
  }
  set_bank(memory, bank_start, records);
  return written;
}

void emulated_k1::transmit(const std::vector<uint8_t>& bytes, double at) {
  if (options_.silent) return;
  // What the panel sent before this answer goes out first.
  send_panel_patch_until(at);
  const double start = (options_.fast ? at : at + answer_delay) + double(options_.late_ms) / 1000.0;
  if (!burst_sent_ && options_.burst > 0 && is_dump(bytes)) {
    // It takes no wire time: only a link faster than MIDI delivers this.
    burst_sent_ = true;
    burst_left_ = options_.burst;
    burst_at_ = start;
  }
  sense_until(start);
  wire_free_ = std::max(wire_free_, start);
  for (uint8_t byte : bytes) {
    // Real-time bytes go out between any two bytes, as they fall due.
    sense_until(wire_free_);
    put_on_wire(byte);
  }
}

void emulated_k1::put_on_wire(uint8_t byte) {
  if (options_.fast) {
    // A fast wire takes no time, so the bytes of a reply can share one arrival time; the queue
    // keeps their order.
    out_.push_back({byte, wire_free_});
    return;
  }
  wire_free_ += midi_byte_seconds;
  out_.push_back({byte, wire_free_});
}

void emulated_k1::sense_until(double t) {
  if (!options_.sensing || options_.silent) return;
  // Catches up on all ticks since the last call. next_sense_ advances by the fixed interval, so a
  // busy wire delays a byte without shifting later ticks.
  while (next_sense_ <= t) {
    wire_free_ = std::max(wire_free_, next_sense_);
    put_on_wire(active_sensing);
    // A sequencer clock now and then: every other tick.
    if (sense_ticks_ % 2 == 1) put_on_wire(timing_clock);
    ++sense_ticks_;
    next_sense_ += sensing_interval;
  }
}

// Works out the stamp sense_until would give the next sensing byte, without queueing it.
double emulated_k1::next_sensing_arrival() const {
  if (!options_.sensing || options_.silent) return never;
  const double start = std::max(wire_free_, next_sense_);
  return options_.fast ? start : start + midi_byte_seconds;
}

size_t emulated_k1::receive(double now, uint8_t* out, size_t max) {
  send_panel_patch_until(now);
  sense_until(now);
  size_t n = 0;
  const auto take_until = [&](double t) {
    while (n < max && !out_.empty() && out_.front().arrival <= t) {
      out[n++] = out_.front().byte;
      out_.pop_front();
    }
  };
  if (burst_left_ > 0) {
    // What was on the wire before the burst, then the burst, then the answer.
    take_until(std::min(now, std::nextafter(burst_at_, -never)));
    while (burst_at_ <= now && n < max && burst_left_ > 0) {
      out[n++] = active_sensing;
      --burst_left_;
    }
    if (burst_left_ > 0) return n;
  }
  take_until(now);
  return n;
}

double emulated_k1::next_arrival() const {
  const double panel = panel_first_arrival();
  const double next = std::min(panel, out_.empty() ? next_sensing_arrival() : out_.front().arrival);
  return burst_left_ > 0 ? std::min(next, burst_at_) : next;
}

// The card image can be reached here even when options_.card is off; only the message handlers
// look at that option.
std::vector<uint8_t>& emulated_k1::memory_of(uint8_t memory) {
  if (!is_memory(memory)) throw std::invalid_argument("no such K1 memory");
  return memory == k1_memory::card ? card_ : internal_;
}

const std::vector<uint8_t>& emulated_k1::memory_of(uint8_t memory) const {
  if (!is_memory(memory)) throw std::invalid_argument("no such K1 memory");
  return memory == k1_memory::card ? card_ : internal_;
}

std::vector<uint8_t> emulated_k1::bank(uint8_t memory, uint8_t bank_start) const {
  if (!k1_memory::is_bank_start(bank_start)) throw std::invalid_argument("no such K1 bank");
  const std::vector<uint8_t>& m = memory_of(memory);
  const auto first = m.begin() + std::ptrdiff_t(bank_offset(bank_start));
  return {first, first + std::ptrdiff_t(bank_length(bank_start))};
}

std::vector<uint8_t> emulated_k1::record(uint8_t memory, size_t number) const {
  if (number >= k1_memory::records) throw std::invalid_argument("no such K1 record");
  const std::vector<uint8_t>& m = memory_of(memory);
  const auto first = m.begin() + std::ptrdiff_t(k1_memory::record_offset(number));
  return {first, first + std::ptrdiff_t(k1_memory::record_size(number))};
}

// Writes directly, without regard to protect or to record checksums. A bad bank, size or memory
// throws before the copy, so a failed call changes nothing.
void emulated_k1::set_bank(uint8_t memory, uint8_t bank_start, std::span<const uint8_t> records) {
  if (!k1_memory::is_bank_start(bank_start)) throw std::invalid_argument("no such K1 bank");
  if (records.size() != bank_length(bank_start)) throw std::invalid_argument("wrong size for a K1 bank");
  std::vector<uint8_t>& m = memory_of(memory);
  std::copy(records.begin(), records.end(), m.begin() + std::ptrdiff_t(bank_offset(bank_start)));
}

// number runs over the whole memory, and the size required depends on which record it is.
void emulated_k1::set_record(uint8_t memory, size_t number, std::span<const uint8_t> bytes) {
  if (number >= k1_memory::records) throw std::invalid_argument("no such K1 record");
  if (bytes.size() != k1_memory::record_size(number)) throw std::invalid_argument("wrong size for a K1 record");
  std::vector<uint8_t>& m = memory_of(memory);
  std::copy(bytes.begin(), bytes.end(), m.begin() + std::ptrdiff_t(k1_memory::record_offset(number)));
}

}  // namespace k1
