#pragma once
// The program's entry: start-up in its fixed order, then the main menu.
#include "program.h"

namespace k1 {

// Start-up up to the command-line split: globals, trap keys 15 to 22,
// tables, the window kit, monochrome choice and dialog placement.
void initialise_program(program& p);

// Looks for the MPU-401 on port 0x330 with lines 2, 3, 5 and 7; when it
// answers, UART mode and the buffer sink. Sets the MPU present flag, or
// the "NOT FOUND" message. Makes no K1 check.
void probe_mpu(program& p);

// The whole run: start-up, optional command-line send, title screen and
// about box, main menu loop. Returns the exit status.
int run_program(program& p);

// One pass after another, for the rest of the run; the global error
// handler's report resumes here.
void main_menu_loop(program& p);

}  // namespace k1
