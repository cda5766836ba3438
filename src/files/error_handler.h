#pragma once
#include <string>

#include "platform/files/dos_error.h"
#include "program.h"

namespace k1 {

// Where the program goes on after a reported failure.
enum class resume_point { main_menu, send_menu };

// Turns a failed file or system operation into its message and says where
// to resume; for a failure outside its table it releases the driver and
// offers the exit dialog.
resume_point global_error_handler(program& p, const dos_error& error);

// Opens the file for reading under the existence-test flag: true when it
// exists. A missing file is absorbed; any other failure propagates.
bool existence_test(program& p, const std::string& name);

}  // namespace k1
