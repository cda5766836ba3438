#pragma once
// The K1 as a command reaches it, the way the full screen does: the link
// that --midi PORT, --emulate[=OPTIONS] or K1TONQUILL_MIDI names, the
// MPU-401 card in front of it, the driver's probe and UART mode. Nothing
// of the terminal is touched.
#include <memory>

#include "cli/command.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"
#include "platform/pc/link_choice.h"
#include "platform/pc/pc_parts.h"

namespace k1 {

// The options every command that talks to the K1 takes.
inline constexpr option_rule midi_option{"--midi", true};
inline constexpr option_rule emulate_option{"--emulate", true, true};

// The link the options choose; a usage failure when both are given.
link_choice link_choice_of(const parsed_arguments& a);

class k1_station {
 public:
  // Fails the command when the link cannot be had: bad emulation options
  // as a usage failure, a port that cannot be opened (or is busy) and a
  // missing interface as a failure of the command.
  k1_station(command_context& c, const link_choice& choice);
  ~k1_station();
  k1_station(const k1_station&) = delete;
  k1_station& operator=(const k1_station&) = delete;

  machine& m() { return machine_; }
  mpu_driver& mpu() { return mpu_; }
  // What went out is out of the link's buffers too.
  void drain_link() { parts_.drain_link(); }

 private:
  pc_parts parts_;
  machine machine_;
  mpu_driver mpu_;
};

}  // namespace k1
