#pragma once
// A named MIDI port that cannot be had. The reason is worded for the user
// ("no such file", "a regular file, not a MIDI port"), so the caller can
// put it after however the user named the port.
#include <stdexcept>
#include <string>

namespace k1 {

// The reason given for a port another program has.
inline constexpr const char* port_busy_text = "port busy";

class midi_port_error : public std::runtime_error {
 public:
  midi_port_error(const std::string& port, const std::string& reason)
      : std::runtime_error("cannot open MIDI port " + port + ": " + reason), reason_(reason) {}

  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace k1
