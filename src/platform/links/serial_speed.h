#pragma once
// Setting a serial line to a speed that has no B-constant, such as MIDI's
// 31250 baud, through the kernel's termios2 interface.

namespace k1 {

// Sets both directions of the tty on `fd` to `baud` and reads the setting
// back. False when the driver does not take it; the line is then left as
// it was configured.
bool set_serial_speed(int fd, unsigned baud);

}  // namespace k1
