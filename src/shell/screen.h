#pragma once
// The screen conventions every flow shares: the message box, the header
// box, the resting colour and the two keyboard routines.
#include <string>

#include "exchange/exchange_report.h"
#include "program/program.h"

namespace k1 {

// Window numbers the program uses.
constexpr int16_t file_list_window = 1;
constexpr int16_t message_window = 2;
constexpr int16_t bottom_window = 3;

// Trap keys.
constexpr int trap_f1 = 1;
constexpr int trap_f10 = 10;
constexpr int trap_home = 15;
constexpr int trap_end = 16;
constexpr int trap_page_up = 17;
constexpr int trap_page_down = 18;
constexpr int trap_down = 19;
constexpr int trap_up = 20;
constexpr int trap_escape = 21;
constexpr int trap_escape_caps = 22;

// Shows the message text in window 2; nothing when the text is empty.
void show_message_box(program& p);
// Puts an exchange's message into the message text and bottom row; an
// empty one leaves them as they are.
void leave_message(program& p, const k1_message& message);
// Reads and discards key presses until none is waiting.
void flush_keyboard(program& p);
// Turns trap keys F1 to F10 and 15 to 22 off.
void disable_trap_keys(program& p);

// Binds F10 and both Escape traps to one handler and turns them on.
void bind_quit_keys(program& p, trap_handler handler);

// A header box at column 55, rows 2 to 5, in yellow on black: two words
// after five blanks, padded to the box's width.
void draw_header_box(program& p, const std::string& line1, const std::string& line2);

// Writes CP437 text at a row and column in a colour, leaving that colour set.
void write_at(program& p, int row, int column, const std::string& text);
void set_resting_colour(program& p);

}  // namespace k1
