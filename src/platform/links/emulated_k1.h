#pragma once
// A model of the Kawai K1's MIDI side: its internal memory and RAM card,
// and the System Exclusive messages it answers, at the speed of the wire.
// The tests and the built-in emulation (--emulate) talk to it through the
// interface card as they would to the synth.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/links/midi_link.h"

namespace k1 {

// How the emulated synth behaves; the text form is the --emulate option.
struct k1_options {
  bool card = true;         // a RAM card is inserted
  bool protect = false;     // memory protect is on: every write is refused
  bool silent = false;      // MIDI out unplugged: nothing is ever answered
  long stall = -1;          // a dump stops after this many bytes; -1 never
  bool sensing = false;     // Active Sensing and MIDI clock, also inside dumps
  int irq = 2;              // the emulated card's interrupt line
  bool fast = false;        // no wire-speed pacing
  bool wrong_bank = false;  // a block request is answered with the next bank's dump
  int bad_record = 0;       // 1-32: this record of the next dump has a bad checksum, once
  bool echo = false;        // every byte received goes straight back, as a MIDI thru loop
  bool no_answer = false;   // a dump sent to it is taken as ever but never answered
  long late_ms = 0;         // every answer starts this many milliseconds late
  // Just ahead of the first dump it sends, this many Active Sensing bytes
  // all at once, far faster than the wire could carry them: a USB burst, a
  // misbehaving device. 0 none.
  long burst = 0;
  // A patch sent from the panel: its one-patch dump goes out unasked,
  // once, a second after the link opens. -1 none, else 0-95 of
  // `panel_memory`.
  int panel = -1;
  uint8_t panel_memory = 0;
};

// Comma-separated words: nocard, protect, silent, stall=N, sensing,
// irq=N (2, 3, 5 or 7), fast, wrongbank, badrecord=N (1 to 32), echo,
// late=MS (0 to 60000), burst=N, noanswer, panel=SLOT (I:A-1, i:, E:, e:, MI:,
// ME:). Empty text gives the defaults; an unknown
// word or a bad number gives nothing.
std::optional<k1_options> parse_k1_options(std::string_view text);

namespace k1_memory {
constexpr uint8_t internal = 0x00;
constexpr uint8_t card = 0x01;
constexpr uint8_t first_single_bank = 0x00;   // 'I' / 'E'
constexpr uint8_t second_single_bank = 0x20;  // 'i' / 'e'
constexpr uint8_t multi_bank = 0x40;
constexpr size_t records_per_bank = 32;
constexpr size_t records = 96;
constexpr size_t single_record_size = 88;
constexpr size_t multi_record_size = 76;
constexpr size_t name_length = 10;
// Two Single banks then the Multi bank.
constexpr size_t bytes = 2 * records_per_bank * single_record_size + records_per_bank * multi_record_size;

// 88 for records 0-63, 76 for 64-95.
constexpr size_t record_size(size_t record) {
  return record < 2 * records_per_bank ? single_record_size : multi_record_size;
}
// Where a record starts in a memory of `bytes` bytes.
constexpr size_t record_offset(size_t record) {
  return record < 2 * records_per_bank
             ? record * single_record_size
             : 2 * records_per_bank * single_record_size + (record - 2 * records_per_bank) * multi_record_size;
}
constexpr bool is_bank_start(uint8_t bank_start) {
  return bank_start == first_single_bank || bank_start == second_single_bank || bank_start == multi_bank;
}
}  // namespace k1_memory

// The last byte of a record: (sum of the other bytes + 0xA5) AND 0x7F.
uint8_t record_checksum(std::span<const uint8_t> record);
bool record_checksum_ok(std::span<const uint8_t> record);

// The factory contents of internal memory or of the RAM card: 96 records
// with patch names and correct checksums, the same on every run.
std::vector<uint8_t> factory_memory(uint8_t memory);

class emulated_k1 final : public midi_link {
 public:
  explicit emulated_k1(const clock& time, k1_options options = {});

  bool send(uint8_t byte, double when) override;
  size_t receive(double now, uint8_t* out, size_t max) override;
  double next_arrival() const override;
  std::string name() const override { return "emulated K1"; }

  const k1_options& options() const { return options_; }
  // Complete System Exclusive messages received, F0 to F7, oldest first.
  const std::vector<std::vector<uint8_t>>& received_messages() const { return received_; }

  // The 32 records of a bank as they would be dumped.
  std::vector<uint8_t> bank(uint8_t memory, uint8_t bank_start) const;
  // One record, 0-95.
  std::vector<uint8_t> record(uint8_t memory, size_t number) const;
  // Replace memory contents as they are given (checksums untouched, so a
  // test can plant a bad one). Throws std::invalid_argument on a wrong
  // size, memory or bank.
  void set_bank(uint8_t memory, uint8_t bank_start, std::span<const uint8_t> records);
  void set_record(uint8_t memory, size_t number, std::span<const uint8_t> bytes);

 private:
  struct outgoing {
    uint8_t byte;
    double arrival;
  };
  void take(uint8_t byte, double at);
  void answer(const std::vector<uint8_t>& message, double at);
  void answer_block_request(const std::vector<uint8_t>& message, double at);
  void answer_block_dump(const std::vector<uint8_t>& message, double at);
  void answer_patch_request(const std::vector<uint8_t>& message, double at);
  void answer_patch_dump(const std::vector<uint8_t>& message, double at);
  uint8_t write_block(const std::vector<uint8_t>& message);
  uint8_t write_patch(const std::vector<uint8_t>& message);
  std::vector<uint8_t> patch_dump_of(uint8_t memory, size_t number);
  void send_panel_patch_until(double t);
  double panel_first_arrival() const;
  void transmit(const std::vector<uint8_t>& bytes, double at);
  void put_on_wire(uint8_t byte);
  void echo_back(uint8_t byte, double at);
  void sense_until(double t);
  double next_sensing_arrival() const;
  std::vector<uint8_t>& memory_of(uint8_t memory);
  const std::vector<uint8_t>& memory_of(uint8_t memory) const;

  k1_options options_;
  std::vector<uint8_t> internal_;
  std::vector<uint8_t> card_;

  // The message coming in.
  std::vector<uint8_t> incoming_;
  bool in_sysex_ = false;
  bool overlong_ = false;
  std::vector<std::vector<uint8_t>> received_;

  // What goes out, in wire order. wire_free_ is when the next byte may
  // start on the wire.
  std::deque<outgoing> out_;
  // The burst still to come, all of it due at burst_at_.
  long burst_left_ = 0;
  double burst_at_ = 0.0;
  bool burst_sent_ = false;
  double wire_free_;
  double next_sense_;
  long sense_ticks_ = 0;
  // The record of the next dump still to be spoilt, from 1; 0 none.
  int bad_record_left_;
  // When the panel's patch goes out; never once it has.
  double panel_at_ = never;
};

}  // namespace k1
