#pragma once
// The program's entry: start-up in its fixed order, then the main menu.
#include <string>
#include <vector>

#include "program/program.h"

namespace k1 {

// Start-up up to the command-line split: globals, trap keys 15 to 22,
// tables, the window kit, monochrome choice and dialog placement; then the
// command-line text is split into the command-line words.
void initialise_program(program& p);

// Looks for the MPU-401 on port 0x330 with lines 2, 3, 5 and 7; when it
// answers, UART mode and the buffer sink. Sets the MPU present flag, or
// the "NOT FOUND" message. Makes no K1 check.
void probe_mpu(program& p);

// The whole run: start-up, optional command-line send, title screen and
// about box, main menu loop. Returns the exit status.
int run_program(program& p);

// The same run with the command-line words given one by one (the
// arguments of a Linux command line, where the shell has already split
// them): each becomes one word as it is, upper-cased, so a quoted name
// with blanks stays whole. At most 9 are kept; empty ones are skipped.
int run_program(program& p, const std::vector<std::string>& words);

// One pass after another, for the rest of the run; the global error
// handler's report resumes here.
void main_menu_loop(program& p);

// The command-line text as the program reads it: leading blanks dropped,
// cut before the first CR or NUL, a to z turned into A to Z.
std::string normalise_command_line_text(const std::string& raw);

}  // namespace k1
