#pragma once
// An MPU-401 (or compatible) interface card on the emulated bus: a data
// port and a status/command port, one 8259 interrupt line, and a MIDI link
// on its far side. The card paces both directions at the wire, as the
// real UART does, and keeps running while the program pauses.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/bus/io_bus.h"
#include "platform/bus/mpu401_registers.h"
#include "platform/links/midi_link.h"

namespace k1 {

namespace mpu401 {
// Link bytes the card holds, ready for the processor or still on their way
// at the wire's pace. At the bound a real-time byte (F8 to FF) is refused,
// and any other byte makes room by giving up the real-time bytes still on
// their way: they carry nothing a System Exclusive message needs. Only
// when none is on its way is the new byte lost, and counted.
constexpr size_t receive_capacity = 8192;
// A byte that would wait longer than this behind the bytes on their way
// (a link far faster than the wire, a flood of clock bytes) has the
// real-time ones among them given up, so that an answer is not kept back
// by bytes that carry nothing. A link at the wire's pace never comes near.
constexpr double realtime_backlog = 0.050;
// The most link bytes taken in one pass, so that a source that never stops
// cannot hold the processor.
constexpr size_t link_chunk = 256;
// While bytes stream in over a descriptor, the card looks at the link again
// after this long instead of at every arrival: a dozen bytes a wake-up
// keep a transfer well under 2 % of a core, and a bank's answer is taken
// at most this late.
constexpr double link_batch = 0.004;
// The transmitter's sleeps last at least this long: each wake-up hands the
// link every byte whose slot has come (a dozen or so) in one write. A byte
// leaves at most this late, never early, and a message's last at its slot.
constexpr double pacing_quantum = 0.004;
// A byte written this long after its slot follows a gap between messages,
// not a late wake-up: the wire's schedule starts again with it.
constexpr double schedule_gap = 0.050;
// Bytes taken while the driver catches up on late slots go out once it has
// written nothing for this long, if no wait or busy status has sent them.
constexpr double catch_up_hold = 0.0002;
// Bytes the transmitter takes ahead of the wire, each held until its slot.
// A driver writes the end of a message without sleeping a quantum for it,
// so the message's last byte leaves at its slot, not up to a quantum late.
// More than a quantum holds: a driver woken after a quantum still finds
// bytes on their way, and the wire never idles between its wake-ups.
constexpr size_t transmit_ahead = size_t(pacing_quantum / midi_byte_seconds) + 2;
}  // namespace mpu401

class mpu401_card final : public port_device {
 public:
  // Attaches itself to `bus` at port..port+1. `link` may be null: a card
  // with nothing on its MIDI side. `paced` false releases received bytes
  // at once and never reports the transmitter busy.
  mpu401_card(io_bus& bus, midi_link* link, int irq = 2, uint16_t port = mpu401::default_port, bool paced = true);
  ~mpu401_card() override;
  mpu401_card(const mpu401_card&) = delete;
  mpu401_card& operator=(const mpu401_card&) = delete;

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;
  void advance(double now) override;
  double next_event() const override;
  std::vector<int> wait_fds() const override;
  void fds_readable(const std::vector<int>& fds) override;
  void flush_output() override;
  void discard_input(double now) override;
  bool input_lost() const override { return lost_since_discard_; }

  int irq() const { return irq_; }
  bool uart_mode() const { return uart_; }
  // Bytes waiting for the processor at the data port.
  size_t bytes_waiting() const { return readable_.size(); }
  // Link bytes held: readable, or still arriving at the wire's pace.
  size_t bytes_held() const { return readable_.size() + arriving_.size() - realtime_given_up_; }
  // Link bytes thrown away before UART mode, as the real card does in its
  // intelligent mode.
  uint64_t bytes_dropped() const { return dropped_; }
  // Link bytes lost because the card held all it could.
  uint64_t bytes_overrun() const { return overrun_; }
  // Real-time link bytes the card let go at its bound, refused or given up
  // for a byte that carries more; never reported as a loss.
  uint64_t realtime_shed() const { return shed_; }
  // Bytes the link refused on the way out.
  uint64_t bytes_lost() const { return lost_; }
  // Times the link has been read.
  uint64_t link_reads() const { return link_reads_; }

 private:
  struct arriving {
    uint8_t byte;
    double not_before;  // by when the wire could have brought it
  };
  bool link_due(double now) const;
  void take_from_link(double now);
  void accept_from_link(uint8_t byte, double not_before);
  double release_time(const arriving& a) const;
  bool room_for(uint8_t byte);
  bool held_back_past(double when) const;
  void give_up_realtime_on_the_way();
  void clear_input();
  void release_due(double now);
  void make_readable(uint8_t byte);
  void run_command(uint8_t command);
  void transmit(uint8_t byte);
  double ahead_limit() const;
  bool catching_up() const;
  void send_due(double now);
  void send_pending();
  void hand_out(size_t count);
  double pending_deadline() const;
  uint8_t read_status();
  uint8_t read_data();

  io_bus& bus_;
  midi_link* link_;
  int irq_;
  uint16_t port_;
  bool paced_;
  bool uart_ = false;

  // Receiving.
  std::deque<uint8_t> readable_;
  std::deque<arriving> arriving_;
  // Real-time bytes among arriving_, and how many of the oldest of them
  // were given up for room: they go, taking no wire time, when they come
  // to the front, so making room never searches the bytes held. A readable byte is never given
  // up: the processor may have seen the status that announced it.
  size_t realtime_arriving_ = 0;
  size_t realtime_given_up_ = 0;
  double last_release_ = -never;
  // When the link was last read: what a read finds arrived after it.
  double last_link_read_;
  bool last_read_full_ = false;  // the last read took a whole chunk
  bool link_readable_ = false;   // the machine's wait saw the descriptor readable
  bool streaming_ = false;       // the last read found bytes
  bool lost_since_discard_ = false;

  // Sending.
  double next_slot_ = -never;          // the next byte's slot on the wire
  std::vector<uint8_t> pending_;       // taken, not yet handed to the link, oldest first
  std::vector<double> pending_slots_;  // their slots, one a byte time after the other
  double last_accept_ = -never;
  // A byte (not real time) came from the link since the last one went out.
  bool heard_since_sent_ = false;
  double last_wake_ = -never;
  bool busy_seen_ = false;

  uint64_t dropped_ = 0;
  uint64_t overrun_ = 0;
  uint64_t shed_ = 0;
  uint64_t lost_ = 0;
  uint64_t link_reads_ = 0;
};

}  // namespace k1
