#pragma once
#include "program/program.h"

namespace k1 {
void draw_title_screen(program& p);
void draw_about_box(program& p);
void show_help(program& p);
}  // namespace k1
