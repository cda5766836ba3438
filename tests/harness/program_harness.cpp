/*
 * Plays a queue of user steps into a running program. The test fills the queue first, then run()
 * calls the flow, and each wait for the user lands in take_turn(), which runs queued checks until
 * it has handed over one key or mouse step. An empty queue at a wait raises an exception that
 * unwinds the flow back to run(), so a flow that would go on asking for input still ends.
 */
#include "harness/program_harness.h"

#include <algorithm>

#include "shell/startup.h"

namespace k1::testing {
namespace {
struct script_used_up {};
// Virtual seconds a run may take before the harness calls it a hang.
constexpr double run_time_limit = 3600.0;
}  // namespace

// Members are built in the order the class declares them, so tm exists before the devices that use
// it, and k1_ before the card that takes its raw pointer.
program_harness::program_harness(harness_options options)
    : k1_(options.card && options.k1_attached ? std::make_unique<emulated_k1>(tm.clock, options.k1) : nullptr),
      card_(options.card ? std::make_unique<mpu401_card>(tm.bus, k1_.get(), options.card_irq) : nullptr),
      p(tm.m) {
  tm.host.on_user_wait = [this] { take_turn(); };
}

program_harness::~program_harness() { tm.host.on_user_wait = nullptr; }

program_harness& program_harness::press(const key_event& key) {
  script_.push_back(keys_step{{key}});
  return *this;
}

program_harness& program_harness::press_together(std::vector<key_event> keys) {
  script_.push_back(keys_step{std::move(keys)});
  return *this;
}

program_harness& program_harness::type(std::string_view text) {
  for (char c : text) press(char_key(uint8_t(c)));
  return *this;
}

program_harness& program_harness::click(int row, int column) {
  script_.push_back(mouse_step{mouse_action::press, row, column});
  script_.push_back(mouse_step{mouse_action::release, row, column});
  return *this;
}

program_harness& program_harness::check(std::function<void()> checks) {
  script_.push_back(std::move(checks));
  return *this;
}

void program_harness::take_turn() {
  ++user_waits_;
  while (!script_.empty()) {
    // The step leaves the queue before it runs, so a check may queue further steps without losing
    // the one in hand.
    script_step next = std::move(script_.front());
    script_.pop_front();
    if (auto* keys = std::get_if<keys_step>(&next)) {
      for (const key_event& k : keys->keys) tm.m.keys.press(k);
      return;
    }
    if (auto* mouse = std::get_if<mouse_step>(&next)) {
      mouse_state& pointer = tm.m.mouse;
      // Eight pixels make a cell: column 70 gives 69 * 8 = 552, which is then held inside the
      // range in force.
      pointer.x = std::clamp((mouse->column - 1) * 8, pointer.x_low, pointer.x_high);
      pointer.y = std::clamp((mouse->row - 1) * 8, pointer.y_low, pointer.y_high);
      if (auto event = pointer.on_cell(mouse->action, mouse->column, mouse->row)) tm.m.keys.push_mouse(*event);
      return;
    }
    std::get<std::function<void()>>(next)();
  }
  throw script_used_up{};
}

std::optional<int> program_harness::run(const std::function<void(program&)>& flow) {
  tm.host.give_up_at = tm.clock.now() + run_time_limit;
  try {
    flow(p);
  } catch (const script_used_up&) {
    return std::nullopt;
  } catch (const program_exit& e) {
    return e.status;
  }
  // The flow returned to its caller: finish the script's checks.
  while (!script_.empty()) {
    if (auto* check_step = std::get_if<std::function<void()>>(&script_.front())) {
      auto f = std::move(*check_step);
      script_.pop_front();
      f();
    } else {
      script_.pop_front();
    }
  }
  return std::nullopt;
}

std::optional<int> program_harness::start(const std::string& command_line_text) {
  p.st.command_line_text = command_line_text;
  std::optional<int> status;
  auto ended = run([&status](program& prog) { status = run_program(prog); });
  // An empty result from run() also covers a flow that returned normally, and then the status
  // stored by the lambda counts.
  return ended ? ended : status;
}

void program_harness::prepare() {
  initialise_program(p);
  probe_mpu(p);
}

}  // namespace k1::testing
