#pragma once
// The PC the program runs on: screen, keyboard, mouse, clock, files and the
// I/O bus, bundled so the program gets one object by reference.
#include "platform/bus/io_bus.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/input/keyboard.h"
#include "platform/machine/host.h"
#include "platform/screen/text_screen.h"

namespace k1 {

// How long the polling point blocks when nothing is pending. Keys, the
// MIDI link and signals wake it at once, so this only bounds how often an
// idle program looks around: while it waits for the clock, and (longer)
// while it waits for the user.
constexpr double poll_interval = 0.100;
constexpr double user_poll_interval = 0.250;
// While bytes stream in, waits end no sooner than this after they start,
// so the program takes the bytes a few at a time instead of waking for
// every one of them.
constexpr double stream_batch = 0.004;

class machine {
 public:
  machine(host& h, const clock& time, io_bus& bus, file_system& files);

  text_screen screen;
  keyboard keys;
  mouse_state mouse;

  host& terminal() { return host_; }
  io_bus& bus() { return bus_; }
  file_system& files() { return files_; }
  const clock& time() const { return time_; }

  // Takes in terminal input and lets the bus catch up; runs no trap handler.
  void pump();

  // The polling point every waiting loop of the program makes: pumps,
  // runs one pending trap-key handler, and when nothing is pending blocks
  // briefly (on the terminal and the MIDI link) before it returns. A
  // waiting key counts as pending only in a wait for the user.
  void poll(wait_reason reason = wait_reason::user);

  // For the kit and line entry: blocks until a key or mouse event waits or
  // the clock reaches `until`. Runs no trap handler, and a trapped key
  // does not end the wait.
  void wait_for_input(double until);

  // Time of day in seconds. Reading it is a platform operation, so
  // interrupts are delivered first.
  double time_of_day();

  // Waits whole seconds; a key press ends the wait early and is consumed.
  // A trapped key ends it too; its handler runs at the next polling point.
  void pause(double seconds);

  void present();
  void animation_delay(double seconds) { host_.animation_delay(seconds); }

 private:
  // When a wait that may last until `latest` should end.
  double wake_time(double latest) const;
  // Blocks on the host until `until` at the latest; the devices learn which
  // of their descriptors turned readable.
  void block(double until, wait_reason reason);

  host& host_;
  const clock& time_;
  io_bus& bus_;
  file_system& files_;
};

}  // namespace k1
