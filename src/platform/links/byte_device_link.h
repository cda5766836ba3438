#pragma once
// A MIDI interface seen as a byte device: a raw MIDI node
// (/dev/snd/midiC1D0), a serial line, a pty, or a descriptor handed over
// (a socket, an inherited pty). Bytes go through unchanged; a terminal
// device is put into raw 8-bit mode while the link has it.
#include <termios.h>

#include <string>

#include "platform/links/midi_link.h"

namespace k1 {

class byte_device_link final : public midi_link {
 public:
  // Opens the device; throws midi_port_error when it cannot be opened or
  // is no MIDI line: only a terminal device other than the program's own,
  // or an ALSA raw MIDI node, is kept. Nothing is written to anything else.
  explicit byte_device_link(std::string path);
  // Takes over an open descriptor and closes it in the end. With no path
  // behind it, a link that closes stays closed.
  byte_device_link(int fd, std::string name);
  ~byte_device_link() override;
  byte_device_link(const byte_device_link&) = delete;
  byte_device_link& operator=(const byte_device_link&) = delete;

  // `when` is not used: the card has already paced the byte.
  bool send(uint8_t byte, double when) override;
  size_t send_block(const uint8_t* bytes, size_t count, double first_slot) override;
  size_t receive(double now, uint8_t* out, size_t max) override;
  void discard_input(double now) override;
  int fd() const override { return fd_; }
  void drain() override;
  std::string name() const override { return name_; }

  // False once the device has gone (EOF, an error, unplugged) until a
  // send opens it again.
  bool is_open() const { return fd_ >= 0; }

  enum class line_speed { not_a_terminal, pseudo_terminal, midi_speed, as_configured };
  // What was done about the speed when the device was last opened.
  line_speed speed() const { return speed_; }

 private:
  bool open_path(std::string& error);
  void take_over(int fd);
  void make_raw();
  void close_device();
  bool wait_writable();

  std::string path_;
  std::string name_;
  int fd_ = -1;
  bool is_socket_ = false;
  bool is_tty_ = false;
  termios saved_{};
  line_speed speed_ = line_speed::not_a_terminal;
};

}  // namespace k1
