#pragma once
// The drawing of the bank file check: the file info box in place of the
// header box, and the bank viewer with the patch names in four columns.
#include <string>

#include "program/program.h"

namespace k1 {

enum class info_box_kind { single, multi, all_data };

// The file info box at column 55, rows 2 to 5; a name longer than 12
// characters shows its last 12.
void draw_file_info_box(program& p, const std::string& file_name, info_box_kind kind, const std::string& kind_text);

// The viewer frame over the file list window's area with names 1 to 32;
// for an All Data file also the small bank box joined to the frame.
void draw_bank_viewer(program& p);

// Blanks the place of the small bank box with the shaded panel.
void shade_bank_box_area(program& p);

}  // namespace k1
