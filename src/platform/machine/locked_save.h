#pragma once
// A save from the full screen: it takes its turn with the commands that
// change the same bank file, waiting for one up to 5 seconds on the
// machine's clock.
#include <cstdint>
#include <vector>

#include "platform/files/file_name.h"
#include "platform/machine/machine.h"

namespace k1 {

// Saves as file_system::save_replacing does, holding the file's lock from
// before the save to its rename. Still held by another after the wait, it
// fails as a file the system will not give (dos_error 75, "Path/File
// Access Error").
void save_in_turn(machine& m, const file_name& name, const std::vector<uint8_t>& bytes);

}  // namespace k1
