#pragma once
// How the kit's waiting loops (dialogs, menus without polling, line entry)
// wait for the user.
#include "platform/machine/machine.h"

namespace k1 {

// Blocks until a key or mouse event may be waiting. A trap key pressed
// meanwhile only wakes the polling point, which the kit never runs, so
// with one pending this waits one polling interval for the user instead
// of returning at once over and over.
void wait_for_user(machine& m);

}  // namespace k1
