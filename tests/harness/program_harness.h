#pragma once
// Runs the real program on a test machine, driven by a script of what the
// user does. Each step is delivered when the program waits for the user,
// as a user types once the screen has settled; when the script is used up
// and the program waits again, the run ends and the test reads the screen.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace k1::testing {

struct harness_options {
  bool card = true;  // an MPU-401 at port 0x330
  int card_irq = 2;
  bool k1_attached = true;  // the emulated K1 on the card's MIDI side
  k1_options k1{};
};

class program_harness {
 public:
  explicit program_harness(harness_options options = {});
  ~program_harness();
  program_harness(const program_harness&) = delete;
  program_harness& operator=(const program_harness&) = delete;

  // The script.
  program_harness& press(const key_event& key);
  program_harness& type(std::string_view text);  // one key per character
  program_harness& enter() { return press(enter_key()); }
  program_harness& click(int row, int column);  // press and release the left button
  program_harness& check(std::function<void()> checks);
  // Queues several keys at one wait, as a user typing ahead would.
  program_harness& press_together(std::vector<key_event> keys);

  // Runs `flow` until the script is used up and the program waits for the
  // user again. Returns the exit status when the program ended instead.
  std::optional<int> run(const std::function<void(program&)>& flow);
  // Runs the whole program from start-up with these command-line words.
  std::optional<int> start(const std::string& command_line_text = "");

  // Start-up state for flow tests: tables, trap keys, windows, the driver
  // installed on the card in UART mode with the buffer sink.
  void prepare();

  std::string row(int r) const { return tm.row(r); }
  std::string text(int r, int c, int length) const { return tm.text(r, c, length); }
  uint8_t attr(int r, int c) const { return tm.attr(r, c); }
  emulated_k1* k1() { return k1_.get(); }
  int user_waits() const { return user_waits_; }

  test_machine tm;

 private:
  struct keys_step {
    std::vector<key_event> keys;
  };
  // A button event on a cell, placed when it is delivered: the ranges in
  // force then decide whether it hits, as they do for a terminal's report.
  struct mouse_step {
    mouse_action action;
    int row;
    int column;
  };
  using script_step = std::variant<keys_step, mouse_step, std::function<void()>>;
  void take_turn();

  std::unique_ptr<emulated_k1> k1_;
  std::unique_ptr<mpu401_card> card_;
  std::deque<script_step> script_;
  int user_waits_ = 0;

 public:
  program p;
};

}  // namespace k1::testing
