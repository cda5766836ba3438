#include "platform/machine/machine.h"

#include <algorithm>

namespace k1 {

machine::machine(host& h, const clock& time, io_bus& bus, file_system& files)
    : host_(h), time_(time), bus_(bus), files_(files) {
  // The transmitter's pacing is where a send spends its time: what the
  // program drew before it ("Sending Data as ...") must be on the screen.
  bus_.set_sleeper([this](double until) {
    present();
    host_.sleep_until(until);
  });
}

void machine::pump() {
  host_.read_input(keys, mouse);
  bus_.service();
}

void machine::present() { host_.present(screen, mouse); }

void machine::poll(wait_reason reason) {
  const uint64_t interrupts = bus_.interrupts_taken();
  pump();
  if (keys.run_pending_trap()) return;
  // Keys end only a wait for the user: a transfer reads none, and a key
  // typed during it would otherwise make every one of its waits return
  // at once.
  if (reason == wait_reason::user && (keys.has_key() || keys.has_mouse())) return;
  // Bytes that came in just now are for the caller to take, not to sleep on.
  if (bus_.interrupts_taken() != interrupts) return;
  present();
  const double interval = reason == wait_reason::user ? user_poll_interval : poll_interval;
  block(wake_time(time_.now() + interval), reason);
  pump();
}

void machine::block(double until, wait_reason reason) {
  // Whatever the program has written goes out before it sleeps.
  bus_.flush_output();
  const std::vector<int> readable = host_.wait(until, bus_.wait_fds(), reason);
  if (!readable.empty()) bus_.note_readable(readable);
}

double machine::wake_time(double latest) const {
  const double now = time_.now();
  return std::min(latest, std::max(bus_.next_event(), now + stream_batch));
}

void machine::wait_for_input(double until) {
  pump();
  // A pending trap does not end this wait: its handler runs only at the
  // polling point, which the kit and line entry never reach while they wait.
  while (!keys.has_key() && !keys.has_mouse() && time_.now() < until) {
    present();
    // Waiting with no deadline is waiting for the user.
    const wait_reason reason = until == never ? wait_reason::user : wait_reason::timed;
    const double interval = reason == wait_reason::user ? user_poll_interval : poll_interval;
    block(wake_time(std::min(until, time_.now() + interval)), reason);
    pump();
  }
}

double machine::time_of_day() {
  bus_.service();
  return time_.now();
}

void machine::pause(double seconds) {
  const double until = time_of_day() + seconds;
  pump();
  while (!keys.has_key() && !keys.trap_pending() && time_.now() < until) {
    present();
    block(wake_time(until), wait_reason::timed);
    pump();
  }
  keys.take_key();
}

}  // namespace k1
