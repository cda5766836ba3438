#pragma once
// What every routine of the program works on: the machine it runs on, the
// window kit, the MPU-401 driver and the shared state.
#include "kit/window_kit.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"
#include "program/program_state.h"

namespace k1 {

struct program {
  explicit program(machine& on) : m(on), kit(on), mpu(on.bus()) {}
  machine& m;
  window_kit kit;
  mpu_driver mpu;
  program_state st;
};

// Thrown by the exit dialog's " Exit ": unwinds every flow to the entry,
// which restores the terminal and ends the process with this status.
struct program_exit {
  int status = 0;
};

}  // namespace k1
