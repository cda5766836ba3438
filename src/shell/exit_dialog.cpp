#include "shell/exit_dialog.h"

namespace k1 {

void exit_dialog(program& p) {
  // Row 6, columns 59 to 73: the row of the two buttons.
  p.kit.set_mouse_x_range(464, 578);
  p.kit.set_mouse_y_range(44, 44);
  const int16_t chosen = p.kit.button_dialog(" Exit ", "Cancel", 2, 78, "Exit to DOS", 1, 24, 2, p.st.dialog_save_area);
  if (chosen == 2) return;
  p.mpu.mpu_uninstall();
  p.m.screen.place_cursor(24, 1);
  p.m.present();
  throw program_exit{0};
}

}  // namespace k1
