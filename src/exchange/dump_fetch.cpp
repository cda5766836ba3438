#include "exchange/dump_fetch.h"

#include <algorithm>
#include <optional>

#include "exchange/bank_layout.h"

namespace k1 {
namespace {

// No dump begun this long after the request (or after the last message
// that was not it): the K1 is taken for silent.
constexpr double start_time_limit = 2.0;
// A dump that stops this long before its F7 has been abandoned by the K1.
constexpr double stall_time_limit = 2.0;
// However much else comes, the wait for one dump ends here.
constexpr double dump_time_limit = 10.0;

// What came while the dump was awaited.
struct sightings {
  bool other_message = false;
  bool own_request = false;
  bool broken_dump = false;
  bool dump_too_long = false;
};

// The header of the dump asked for, as far as the message got.
bool begins_as_asked(std::span<const uint8_t> m, const dump_ask& ask) {
  const size_t n = std::min(m.size(), ask.header.size());
  return n >= 2 && std::equal(m.begin(), m.begin() + std::ptrdiff_t(n), ask.header.begin());
}

bool is_whole_header(std::span<const uint8_t> m) { return m.size() >= size_t(header_size); }

std::optional<int> first_bad_record(std::span<const uint8_t> dump, const dump_ask& ask) {
  for (size_t i = 0; i < ask.records; ++i) {
    if (!patch_record_checksum_holds(dump.subspan(size_t(header_size) + i * ask.record_size, ask.record_size))) {
      return int(i);
    }
  }
  return std::nullopt;
}

// What the wait came to when the dump asked for never came whole.
receive_outcome without_the_dump(const sightings& s, const message_wait& wait) {
  if (s.broken_dump) return receive_outcome::data_lost;
  if (s.dump_too_long) return receive_outcome::too_long;
  if (wait.reader().inside_message()) return receive_outcome::stalled;
  if (s.other_message) return receive_outcome::not_a_k1_dump;
  if (s.own_request) return receive_outcome::looped;
  return receive_outcome::silent;
}

}  // namespace

dump_end fetch_dump(message_wait& wait, const dump_ask& ask, std::vector<uint8_t>& dump,
                    const std::function<void(size_t)>& arriving) {
  wait.clear_input();
  put_bytes(wait.mpu(), ask.request);
  const double asked = wait.now();
  wait_limits limits{
      .start_by = asked + start_time_limit, .quiet_for = stall_time_limit, .end_by = asked + dump_time_limit};
  if (arriving) {
    limits.caught_up = [&] {
      const std::span<const uint8_t> so_far = wait.reader().so_far();
      if (is_whole_header(so_far) && begins_as_asked(so_far, ask)) arriving(std::min(so_far.size(), ask.room));
    };
  }
  sightings seen;
  for (;;) {
    const wait_end end = wait.next(limits);
    if (end == wait_end::overrun) return {receive_outcome::data_lost};
    if (end == wait_end::timed_out) return {without_the_dump(seen, wait)};

    const std::span<const uint8_t> m = wait.reader().last();
    const bool ours = begins_as_asked(m, ask) && is_whole_header(m);
    switch (wait.event()) {
      case sysex_event::message:
        if (ours && m.size() == ask.length) {
          dump.assign(m.begin(), m.end());
          if (const auto bad = first_bad_record(dump, ask)) return {receive_outcome::bad_data, *bad};
          return {receive_outcome::received};
        }
        if (std::equal(m.begin(), m.end(), ask.request.begin(), ask.request.end())) {
          seen.own_request = true;
        } else if (ours && m.size() > ask.room) {
          seen.dump_too_long = true;
        } else {
          seen.other_message = true;
        }
        break;
      case sysex_event::broken: (begins_as_asked(m, ask) ? seen.broken_dump : seen.other_message) = true; break;
      case sysex_event::too_long: (ours ? seen.dump_too_long : seen.other_message) = true; break;
      case sysex_event::none: break;
    }
    limits.start_by = wait.now() + start_time_limit;
  }
}

}  // namespace k1
