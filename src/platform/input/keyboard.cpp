#include "platform/input/keyboard.h"

#include <algorithm>

namespace k1 {

keyboard::keyboard() = default;

uint8_t trap_shift_state(uint8_t shift) {
  uint8_t s = shift & uint8_t(shift_bits::right_shift | shift_bits::left_shift | shift_bits::ctrl | shift_bits::alt |
                              shift_bits::num_lock | shift_bits::caps_lock | shift_bits::extended);
  if (s & (shift_bits::right_shift | shift_bits::left_shift)) {
    s |= shift_bits::right_shift | shift_bits::left_shift;
  }
  return s;
}

int keyboard::matching_trap(const key_event& key) const {
  if (key.scan >= scan::f1 && key.scan <= scan::f10 && key.ch == 0) return key.scan - scan::f1 + 1;
  const uint8_t state = trap_shift_state(key.shift);
  // The stored byte is compared as it was given, so a trap for a shifted key must be defined with
  // both Shift bits. The lowest number wins when two definitions agree.
  for (int n = 11; n <= last_trap; ++n) {
    const trap& t = traps_[n];
    if (t.defined && t.scan_code == key.scan && t.shift_state == state) return n;
  }
  return 0;
}

void keyboard::press(const key_event& key) {
  const int n = matching_trap(key);
  if (n != 0 && traps_[n].on) {
    // A trap waits at most once, so repeated presses before the next poll run its handler once.
    if (std::find(pending_.begin(), pending_.end(), n) == pending_.end()) pending_.push_back(n);
    return;
  }
  keys_.push_back(key);
}

std::optional<key_event> keyboard::take_key() {
  if (keys_.empty()) return std::nullopt;
  key_event k = keys_.front();
  keys_.pop_front();
  return k;
}

std::optional<mouse_event> keyboard::take_mouse() {
  if (mouse_.empty()) return std::nullopt;
  mouse_event m = mouse_.front();
  mouse_.pop_front();
  return m;
}

void keyboard::define_trap(int number, uint8_t shift_state, uint8_t scan_code) {
  if (number < 11 || number > last_trap) return;
  traps_[number].defined = true;
  traps_[number].shift_state = shift_state;
  traps_[number].scan_code = scan_code;
}

void keyboard::bind_trap(int number, trap_handler handler) {
  if (number < first_trap || number > last_trap) return;
  traps_[number].handler = std::move(handler);
}

void keyboard::trap_on(int number) {
  if (number < first_trap || number > last_trap) return;
  traps_[number].on = true;
}

void keyboard::trap_off(int number) {
  if (number < first_trap || number > last_trap) return;
  traps_[number].on = false;
  std::erase(pending_, number);
}

bool keyboard::trap_is_on(int number) const { return number >= first_trap && number <= last_trap && traps_[number].on; }

bool keyboard::run_pending_trap() {
  while (!pending_.empty()) {
    const int n = pending_.front();
    pending_.pop_front();
    // A trap without a handler is dropped here, and the next one gets its turn.
    if (!traps_[n].on || !traps_[n].handler) continue;
    // Copied, so a handler that rebinds its own key runs to its end.
    trap_handler handler = traps_[n].handler;
    handler();
    return true;
  }
  return false;
}

}  // namespace k1
