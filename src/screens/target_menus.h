#pragma once
#include "program.h"

namespace k1 {
void single_target_menu(program& p);
void multi_target_menu(program& p);
void all_data_target_menu(program& p);
}  // namespace k1
