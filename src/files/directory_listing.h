#pragma once
#include "program.h"

namespace k1 {
// The main menu's Directory item: lists a filespec, leaves the listing on
// screen and its scroll keys bound.
void directory_listing(program& p);
}  // namespace k1
