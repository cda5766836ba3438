#pragma once
// The standard input, output and error a run starts with.

namespace k1 {

// Opens each of descriptors 0 to 2 that is closed on /dev/null, before the
// program opens anything else: a port or a bank file opened later would
// otherwise take the free number and be read as standard input, written
// with the program's messages, or taken for its own terminal. False when
// /dev/null could not be opened where one was needed.
bool open_closed_standard_descriptors();

}  // namespace k1
