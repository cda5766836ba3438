// Kept apart: <asm/termbits.h> cannot share a file with <termios.h>.
#include "platform/links/serial_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace k1 {

bool set_serial_speed(int fd, unsigned baud) {
  struct termios2 mode {};
  if (ioctl(fd, TCGETS2, &mode) != 0) return false;
  const struct termios2 before = mode;
  mode.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
  mode.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  mode.c_ispeed = baud;
  mode.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &mode) != 0) return false;
  struct termios2 now {};
  if (ioctl(fd, TCGETS2, &now) != 0) return false;
  if (now.c_ospeed == baud && now.c_ispeed == baud) return true;
  // A driver that rounds to another rate would put the line off the MIDI
  // clock: better as it was.
  ioctl(fd, TCSETS2, &before);
  return false;
}

}  // namespace k1
