#pragma once
// The keyboard buffer and the trap keys. A key whose trap is on never
// reaches the buffer; its handler waits for the next polling point.
#include <array>
#include <deque>
#include <functional>
#include <optional>

#include "platform/input/key_event.h"

namespace k1 {

using trap_handler = std::function<void()>;

constexpr int first_trap = 1;
constexpr int last_trap = 22;

class keyboard {
 public:
  keyboard();

  // A key as it comes from the terminal or a test script.
  void press(const key_event& key);
  bool has_key() const { return !keys_.empty(); }
  std::optional<key_event> take_key();
  void flush() { keys_.clear(); }

  void push_mouse(const mouse_event& ev) { mouse_.push_back(ev); }
  bool has_mouse() const { return !mouse_.empty(); }
  std::optional<mouse_event> take_mouse();
  void flush_mouse() { mouse_.clear(); }

  // Trap keys 1 to 10 are F1 to F10 (any shift state); 15 to 22 are
  // defined here by a shift-state byte and a scan code.
  void define_trap(int number, uint8_t shift_state, uint8_t scan_code);
  void bind_trap(int number, trap_handler handler);
  void trap_on(int number);
  // Off also forgets a press that is still waiting for its handler.
  void trap_off(int number);
  bool trap_is_on(int number) const;

  bool trap_pending() const { return !pending_.empty(); }
  // Runs the handler of the oldest pending trap; false when none waits.
  // A trap pressed while its handler runs is remembered and runs later.
  bool run_pending_trap();

  // Which trap key a press matches, 0 for none (on or off alike).
  int matching_trap(const key_event& key) const;

 private:
  struct trap {
    bool defined = false;
    uint8_t shift_state = 0;
    uint8_t scan_code = 0;
    bool on = false;
    trap_handler handler;
  };
  std::array<trap, last_trap + 1> traps_{};
  std::deque<key_event> keys_;
  std::deque<mouse_event> mouse_;
  std::deque<int> pending_;
};

// The shift-state byte a user trap key compares with: Scroll Lock dropped,
// either Shift counting as both, bit 128 for an extended key.
uint8_t trap_shift_state(uint8_t shift);

}  // namespace k1
