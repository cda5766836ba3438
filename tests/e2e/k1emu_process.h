#pragma once
// The emulated K1 in a process of its own, served on a pty whose path the
// program under test is given with --midi PATH.
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k1::testing {

class k1emu_process {
 public:
  // `options` as for --emulate: "nocard", "protect", "silent", ...
  explicit k1emu_process(const std::string& options = "");
  ~k1emu_process();
  k1emu_process(const k1emu_process&) = delete;
  k1emu_process& operator=(const k1emu_process&) = delete;

  // The pty to hand to --midi; empty when the helper did not come up.
  const std::string& device() const { return device_; }

  // Asks the K1 directly for one block and returns its dump from F0 to F7,
  // or what came of it within the time allowed. Only while no program has
  // the device open.
  std::vector<uint8_t> fetch_block(uint8_t memory, uint8_t bank_start) const;

  // Every byte the K1 received outside System Exclusive messages so far
  // (program changes, notes), real-time bytes left out.
  std::vector<uint8_t> channel_bytes() const;

  // The line settings of the device, as any program opening it finds them.
  std::optional<termios> device_mode() const;
  bool set_device_mode(const termios& mode) const;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string device_;
  std::string log_;
};

}  // namespace k1::testing
