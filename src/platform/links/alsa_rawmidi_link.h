#pragma once
// A MIDI interface through ALSA's raw MIDI API: a hardware port by name
// ("hw:1,0,0") or "virtual", a port that other software connects to.
#include <string>

#include "platform/links/midi_link.h"

struct _snd_rawmidi;

namespace k1 {

class alsa_rawmidi_link final : public midi_link {
 public:
  // Opens both directions without blocking; throws midi_port_error when
  // the port cannot be opened.
  explicit alsa_rawmidi_link(std::string port);
  ~alsa_rawmidi_link() override;
  alsa_rawmidi_link(const alsa_rawmidi_link&) = delete;
  alsa_rawmidi_link& operator=(const alsa_rawmidi_link&) = delete;

  bool send(uint8_t byte, double when) override;
  size_t send_block(const uint8_t* bytes, size_t count, double first_slot) override;
  size_t receive(double now, uint8_t* out, size_t max) override;
  void discard_input(double now) override;
  int fd() const override { return in_fd_; }
  void drain() override;
  std::string name() const override { return port_; }

  // False once the port has gone (unplugged) until a send opens it again.
  bool is_open() const { return in_ != nullptr; }

 private:
  // 0, or ALSA's negative error code.
  int open_port();
  void close_port();
  bool wait_writable();

  std::string port_;
  _snd_rawmidi* in_ = nullptr;
  _snd_rawmidi* out_ = nullptr;
  int in_fd_ = -1;
};

// libasound reports its errors on stderr, which is the user's screen while
// the program runs; after this it keeps them to itself. Called by every
// ALSA entry of the links; harmless to call again.
void silence_alsa_errors();

}  // namespace k1
