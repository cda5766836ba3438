// The interface card and its link under any timing and any burst size:
// bursts of up to half a million bytes at once or at the wire's pace,
// time moving in any steps, the processor reading, clearing, waiting at
// the polling point and sending in between; bursts of clock bytes among
// them. The card never holds more than its bound, hands bytes over in the
// order they came, counts every byte it lost or let go, and sends every
// byte at or after its slot on the wire.
//
// Input: one byte an operation, the top three bits choosing it and the low
// five its argument; a burst takes two more bytes for its size, the top
// bit of the second making it a burst of clock bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/bus/mpu401_card.h"
#include "support/fake_link.h"
#include "support/test_machine.h"

namespace {

using k1::fuzzing::require;

constexpr uint16_t data_port = 0x330;
constexpr uint16_t status_port = 0x331;
constexpr size_t most_bursts = 127;  // burst values 0-126 tell them apart
constexpr size_t most_bytes = 2000000;
constexpr uint8_t clock_byte = 0xF8;
constexpr double tolerance = 1e-9;

// Bursts of one value each, in the order scheduled; a later burst never
// arrives before an earlier one has.
class burst_link final : public k1::midi_link {
 public:
  struct block {
    std::vector<uint8_t> bytes;
    double first_slot;
    double at;
  };

  explicit burst_link(const k1::clock& time) : time_(time) {}

  void schedule(double first, double spacing, uint8_t value, size_t count) {
    if (!segments_.empty()) first = std::max(first, segments_.back().last());
    segments_.push_back({first, spacing, value, count, 0});
    scheduled_ += count;
  }

  bool send(uint8_t byte, double when) override { return send_block(&byte, 1, when) == 1; }
  size_t send_block(const uint8_t* bytes, size_t count, double first_slot) override {
    sent.push_back({std::vector<uint8_t>(bytes, bytes + count), first_slot, time_.now()});
    return count;
  }
  size_t receive(double now, uint8_t* out, size_t max) override {
    size_t n = 0;
    while (n < max && !segments_.empty() && segments_.front().next() <= now) {
      segment& s = segments_.front();
      out[n++] = s.value;
      if (++s.taken == s.count) segments_.pop_front();
    }
    received_ += n;
    return n;
  }
  void discard_input(double now) override {
    while (!segments_.empty() && segments_.front().next() <= now) {
      segment& s = segments_.front();
      ++discarded_;
      if (++s.taken == s.count) segments_.pop_front();
    }
  }
  double next_arrival() const override { return segments_.empty() ? k1::never : segments_.front().next(); }
  std::string name() const override { return "bursts"; }

  size_t scheduled() const { return scheduled_; }
  size_t received() const { return received_; }
  size_t discarded() const { return discarded_; }
  size_t waiting() const { return scheduled_ - received_ - discarded_; }

  std::vector<block> sent;

 private:
  struct segment {
    double first;
    double spacing;
    uint8_t value;
    size_t count;
    size_t taken;
    double next() const { return first + double(taken) * spacing; }
    double last() const { return first + double(count - 1) * spacing; }
  };
  const k1::clock& time_;
  std::deque<segment> segments_;
  size_t scheduled_ = 0;
  size_t received_ = 0;
  size_t discarded_ = 0;
};

struct rig {
  k1::testing::test_machine tm;
  burst_link link{tm.clock};
  k1::mpu401_card card{tm.bus, &link};

  // What the processor has seen and done.
  size_t bursts = 0;
  std::vector<size_t> burst_sizes;
  std::vector<size_t> delivered_of;  // per burst
  int last_value = -1;
  size_t delivered = 0;
  size_t delivered_clock = 0;
  size_t cleared = 0;
  uint64_t overrun_at_clear = 0;
  std::vector<uint8_t> written;

  rig() {
    tm.bus.write_port(status_port, k1::mpu401::command_uart_mode);
    (void)tm.bus.read_port(data_port);
  }

  void read_bytes(size_t most) {
    for (size_t i = 0; i < most; ++i) {
      if (tm.bus.read_port(status_port) & k1::mpu401::status_input_empty) return;
      const uint8_t b = tm.bus.read_port(data_port);
      if (b == clock_byte) {
        ++delivered_clock;
        continue;
      }
      require(b < most_bursts, "only link bytes reach the data port");
      require(int(b) >= last_value, "bytes come out in the order they came in");
      last_value = b;
      ++delivered;
      require(++delivered_of[b] <= burst_sizes[b], "no byte comes out twice");
    }
  }

  void send_bytes(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      bool ready = false;
      for (int poll = 0; poll < 65535 && !ready; ++poll) {
        ready = (tm.bus.read_port(status_port) & k1::mpu401::status_output_busy) == 0;
      }
      require(ready, "the transmitter frees up within the poll limit");
      const auto b = uint8_t(written.size() * 7);
      written.push_back(b);
      tm.bus.write_port(data_port, b);
    }
  }

  void check_holdings() {
    require(card.bytes_held() <= k1::mpu401::receive_capacity, "the card holds no more than its bound");
    require(card.input_lost() == (card.bytes_overrun() > overrun_at_clear), "a loss is reported until the next clear");
  }

  void check_the_end() {
    require(delivered + delivered_clock + card.bytes_held() + cleared + card.bytes_overrun() + card.bytes_dropped() +
                    card.realtime_shed() ==
                link.received(),
            "every byte taken from the link is delivered, held, cleared, let go or counted as lost");
    require(link.received() + link.discarded() + link.waiting() == link.scheduled(), "the link loses nothing");
    tm.bus.flush_output();
    std::vector<uint8_t> out;
    double last_slot = -k1::never;
    for (const burst_link::block& b : link.sent) {
      require(b.at >= b.first_slot + double(b.bytes.size() - 1) * k1::midi_byte_seconds - tolerance,
              "no byte leaves before its slot");
      require(b.first_slot >= last_slot + k1::midi_byte_seconds - tolerance, "slots are a byte time apart");
      last_slot = b.first_slot + double(b.bytes.size() - 1) * k1::midi_byte_seconds;
      out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    }
    require(out == written, "every byte written goes out once, in order");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rig r;
  size_t total = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned op = data[i] >> 5;
    const unsigned arg = data[i] & 0x1F;
    const auto next = [&]() -> unsigned { return i + 1 < size ? data[++i] : 0; };
    switch (op) {
      case 0: {
        const unsigned low = next();
        const unsigned high = next();
        const bool clock = (high & 0x80) != 0;
        const size_t count = (1 + low + 256 * size_t(high & 0x7F)) << (arg & 3);
        if (r.bursts == most_bursts || total + count > most_bytes) break;
        const double spacing = (arg & 4) != 0 ? k1::midi_byte_seconds : 0.0;
        const double first = r.tm.clock.now() + double(arg >> 3) * 0.001;
        total += count;
        if (clock) {
          r.link.schedule(first, spacing, clock_byte, count);
          break;
        }
        r.link.schedule(first, spacing, uint8_t(r.bursts), count);
        r.burst_sizes.push_back(count);
        r.delivered_of.push_back(0);
        ++r.bursts;
        break;
      }
      case 1: r.tm.clock.advance(double(arg + 1) * 0.00025 * double(1u << (next() & 7))); break;
      case 2: r.read_bytes(size_t(arg + 1) * 16); break;
      case 3:
        r.cleared += r.card.bytes_held();
        r.tm.bus.discard_input(data_port);
        r.overrun_at_clear = r.card.bytes_overrun();
        break;
      case 4: r.tm.m.poll(k1::wait_reason::timed); break;
      case 5: r.send_bytes(arg + 1); break;
      case 6: k1::testing::run_bus_until(r.tm.clock, r.tm.bus, r.tm.clock.now() + double(arg) * 0.002); break;
      default: (void)r.tm.bus.read_port(status_port); break;
    }
    r.check_holdings();
  }
  r.check_the_end();
  return 0;
}
