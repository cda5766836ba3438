#include "platform/bus/mpu401_card.h"

#include <algorithm>
#include <array>

namespace k1 {
namespace {

// Timing clock, Active Sensing, Reset and the like: single bytes that may
// come between any two others and belong to no message.
constexpr bool is_realtime(uint8_t byte) { return byte >= 0xF8; }

}  // namespace

mpu401_card::mpu401_card(io_bus& bus, midi_link* link, int irq, uint16_t port, bool paced)
    : bus_(bus), link_(link), irq_(irq), port_(port), paced_(paced), last_link_read_(bus.time().now()) {
  bus_.attach(mpu401::data_port(port_), mpu401::status_port(port_), *this);
}

mpu401_card::~mpu401_card() {
  send_pending();
  bus_.detach(*this);
}

uint8_t mpu401_card::read_port(uint16_t port) { return port == mpu401::data_port(port_) ? read_data() : read_status(); }

void mpu401_card::write_port(uint16_t port, uint8_t value) {
  if (port == mpu401::data_port(port_)) {
    // Outside UART mode the data port takes the intelligent mode's
    // parameters, which this card does not speak: the byte is ignored.
    if (uart_) transmit(value);
    return;
  }
  run_command(value);
}

void mpu401_card::advance(double now) {
  if (!pending_.empty() && now >= pending_deadline()) send_due(now);
  if (link_due(now)) take_from_link(now);
  release_due(now);
}

double mpu401_card::next_event() const {
  double t = never;
  if (link_ != nullptr) {
    if (link_->fd() < 0) {
      t = link_->next_arrival();
    } else if (streaming_) {
      t = last_link_read_ + mpu401::link_batch;
    }
  }
  if (!arriving_.empty()) t = std::min(t, release_time(arriving_.front()));
  if (!pending_.empty()) t = std::min(t, pending_deadline());
  return t;
}

std::vector<int> mpu401_card::wait_fds() const {
  if (link_ == nullptr || link_->fd() < 0) return {};
  // While bytes stream in, the next look is at the batch time: waking for
  // every arrival would cost a wake-up and a read for each few bytes.
  if (streaming_ && !last_read_full_) return {};
  return {link_->fd()};
}

void mpu401_card::fds_readable(const std::vector<int>& fds) {
  if (link_ == nullptr || link_->fd() < 0) return;
  if (std::find(fds.begin(), fds.end(), link_->fd()) != fds.end()) link_readable_ = true;
}

// Bytes taken ahead of the wire leave at their slots, none early, and the
// flush returns once the last of them has left the wire: the K1's rest
// after a block counts from there. A bus that cannot wait sends at once.
void mpu401_card::flush_output() {
  if (!pending_.empty() && !catching_up()) bus_.sleep_until(pending_slots_.back());
  send_pending();
  if (paced_ && next_slot_ > bus_.time().now()) bus_.sleep_until(next_slot_);
}

void mpu401_card::clear_input() {
  readable_.clear();
  arriving_.clear();
  realtime_arriving_ = 0;
  realtime_given_up_ = 0;
  bus_.withdraw_interrupt(irq_);
  lost_since_discard_ = false;
}

void mpu401_card::discard_input(double now) {
  clear_input();
  if (link_ != nullptr) link_->discard_input(now);
  // What comes next is paced from now, not behind bytes nobody will read.
  last_release_ = -never;
  last_link_read_ = now;
  last_read_full_ = false;
  link_readable_ = false;
  streaming_ = false;
}

// A descriptor is read when the machine's wait found it readable, or at the
// batch time while bytes stream in; a link inside the program when its next
// byte has arrived. Never merely because a port was touched.
bool mpu401_card::link_due(double now) const {
  if (link_ == nullptr) return false;
  if (link_->fd() < 0) return link_->next_arrival() <= now;
  return link_readable_ || (streaming_ && now >= last_link_read_ + mpu401::link_batch);
}

void mpu401_card::take_from_link(double now) {
  std::array<uint8_t, mpu401::link_chunk> chunk{};
  const size_t n = link_->receive(now, chunk.data(), chunk.size());
  ++link_reads_;
  // What this read finds came in after the last one, unless that one had
  // to leave bytes behind.
  const double since = last_read_full_ ? -never : last_link_read_;
  last_link_read_ = now;
  last_read_full_ = n == chunk.size();
  link_readable_ = false;
  streaming_ = n > 0;
  for (size_t i = 0; i < n; ++i) {
    if (!uart_) {
      ++dropped_;
      continue;
    }
    double at = now;
    if (paced_) {
      // However the link hands bytes over (a real port delivers bursts),
      // they reach the processor no faster than the wire could have
      // brought them: none sooner than a byte time after the last look,
      // and a byte time after the byte before (see release_time). Bytes
      // the wire brought while nobody looked are not held back for the
      // look.
      at = std::max(since + double(i + 1) * midi_byte_seconds, now - double(n - 1 - i) * midi_byte_seconds);
    }
    accept_from_link(chunk[i], at);
  }
}

void mpu401_card::accept_from_link(uint8_t byte, double not_before) {
  if (!room_for(byte)) return;
  if (!is_realtime(byte) && held_back_past(not_before + mpu401::realtime_backlog)) give_up_realtime_on_the_way();
  arriving_.push_back({byte, not_before});
  if (is_realtime(byte)) {
    ++realtime_arriving_;
  } else {
    heard_since_sent_ = true;
  }
}

// At the bound a real-time byte goes, never one that may be part of an
// answer: the new one if it is real-time, else the real-time ones still
// on their way.
bool mpu401_card::room_for(uint8_t byte) {
  if (bytes_held() < mpu401::receive_capacity) return true;
  if (is_realtime(byte)) {
    ++shed_;
    return false;
  }
  if (realtime_given_up_ == realtime_arriving_) {
    ++overrun_;
    lost_since_discard_ = true;
    return false;
  }
  give_up_realtime_on_the_way();
  return true;
}

// When a byte taken now would be released no sooner than `when`: after
// every byte on its way, a wire time each.
bool mpu401_card::held_back_past(double when) const {
  if (arriving_.empty()) return false;
  const double last =
      release_time(arriving_.front()) + double(arriving_.size() - realtime_given_up_) * midi_byte_seconds;
  return last > when;
}

// Given up, they take no wire time: what comes behind them moves up.
void mpu401_card::give_up_realtime_on_the_way() {
  shed_ += realtime_arriving_ - realtime_given_up_;
  realtime_given_up_ = realtime_arriving_;
}

// The wire's pace is kept from one byte released to the next, so a byte
// given up holds no slot: what comes behind it moves up.
double mpu401_card::release_time(const arriving& a) const {
  return paced_ ? std::max(a.not_before, last_release_ + midi_byte_seconds) : a.not_before;
}

void mpu401_card::release_due(double now) {
  while (!arriving_.empty()) {
    const arriving a = arriving_.front();
    const bool realtime = is_realtime(a.byte);
    // The oldest real-time bytes on their way are the ones given up.
    if (realtime && realtime_given_up_ > 0) {
      arriving_.pop_front();
      --realtime_arriving_;
      --realtime_given_up_;
      continue;
    }
    const double at = release_time(a);
    if (at > now) return;
    arriving_.pop_front();
    if (realtime) --realtime_arriving_;
    last_release_ = at;
    make_readable(a.byte);
  }
}

void mpu401_card::make_readable(uint8_t byte) {
  const bool was_empty = readable_.empty();
  readable_.push_back(byte);
  // The line rises when data becomes available; while bytes stay unread
  // it stays up and makes no new edge.
  if (was_empty) bus_.request_interrupt(irq_);
}

void mpu401_card::run_command(uint8_t command) {
  if (command == mpu401::command_reset) {
    flush_output();
    clear_input();
    last_release_ = -never;
    uart_ = false;
    make_readable(mpu401::acknowledge);
    return;
  }
  // In UART mode the card listens for nothing but a reset.
  if (uart_) return;
  if (command == mpu401::command_uart_mode) {
    uart_ = true;
    make_readable(mpu401::acknowledge);
    return;
  }
  make_readable(mpu401::acknowledge);
  if (command == mpu401::command_version) make_readable(mpu401::version);
}

// Each byte has its slot on the wire, one byte time after the one before
// from the first byte of a message on. A byte written after its slot, as
// a sleep overshot, keeps that slot, so lateness never adds up; bytes
// whose slots have all come go to the link in one write. Up to
// `transmit_ahead` bytes are taken before their slots and wait for them.
void mpu401_card::transmit(uint8_t byte) {
  const double now = bus_.time().now();
  if (!paced_) {
    send_pending();
    pending_.assign(1, byte);
    pending_slots_.assign(1, now);
    send_pending();
    next_slot_ = now;
    return;
  }
  double slot = next_slot_;
  // A byte after its slot that follows an answer heard since the last one
  // went out begins a new message on a wire that was quiet, not a late
  // wake-up within a message: it keeps no unused slots, or it and the
  // bytes after it would leave faster than the wire.
  if (now >= next_slot_ + mpu401::schedule_gap || (heard_since_sent_ && now > next_slot_)) {
    send_pending();
    slot = now;
  }
  pending_.push_back(byte);
  pending_slots_.push_back(slot);
  last_accept_ = now;
  heard_since_sent_ = false;
  next_slot_ = slot + midi_byte_seconds;
  // Caught up: what is due goes now, the bytes ahead wait for their slots.
  if (next_slot_ > now) send_due(now);
}

// The transmitter is busy while it holds `transmit_ahead` bytes whose
// slots are still to come: until the oldest of them is due. Bytes ahead
// are always still pending, since none leaves before its slot.
double mpu401_card::ahead_limit() const {
  const size_t n = pending_.size();
  return n < mpu401::transmit_ahead ? -never : pending_slots_[n - mpu401::transmit_ahead];
}

// The last byte taken was already late: the driver is writing bytes
// whose slots have passed.
bool mpu401_card::catching_up() const { return !pending_.empty() && pending_slots_.back() <= last_accept_; }

// When what is pending goes without the driver: a catch-up once it pauses,
// bytes taken ahead at the last one's slot, all in one write.
double mpu401_card::pending_deadline() const {
  return catching_up() ? last_accept_ + mpu401::catch_up_hold : pending_slots_.back();
}

void mpu401_card::send_due(double now) {
  size_t due = 0;
  while (due < pending_.size() && pending_slots_[due] <= now) ++due;
  hand_out(due);
}

void mpu401_card::send_pending() { hand_out(pending_.size()); }

void mpu401_card::hand_out(size_t count) {
  if (count == 0) return;
  const size_t taken = link_ != nullptr ? link_->send_block(pending_.data(), count, pending_slots_.front()) : count;
  lost_ += count - taken;
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(count));
  pending_slots_.erase(pending_slots_.begin(), pending_slots_.begin() + ptrdiff_t(count));
}

uint8_t mpu401_card::read_status() {
  bool busy = paced_ && bus_.time().now() < ahead_limit();
  // A driver that keeps asking waits for the wire instead of spinning: the
  // first busy read reports it, the next one sleeps. The sleep lasts a
  // quantum at least, so that a wake-up sends several bytes, not one.
  if (busy && busy_seen_) {
    bus_.sleep_until(std::max(ahead_limit(), last_wake_ + mpu401::pacing_quantum));
    last_wake_ = bus_.time().now();
    send_due(last_wake_);
    busy = last_wake_ < ahead_limit();
  }
  busy_seen_ = busy;
  uint8_t status = 0;
  if (busy) status |= mpu401::status_output_busy;
  if (readable_.empty()) status |= mpu401::status_input_empty;
  return status;
}

uint8_t mpu401_card::read_data() {
  if (readable_.empty()) return 0xFF;
  const uint8_t byte = readable_.front();
  readable_.pop_front();
  // Reading drops the line; with more data waiting it rises again at once.
  if (readable_.empty()) {
    bus_.withdraw_interrupt(irq_);
  } else {
    bus_.request_interrupt(irq_);
  }
  return byte;
}

}  // namespace k1
