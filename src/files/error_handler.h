#pragma once
#include <string>

#include "platform/files/dos_error.h"
#include "platform/files/file_name.h"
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
bool existence_test(program& p, const file_name& name);

// The report half of the handler, for a flow that meets a failure it
// reports itself before the main menu follows: ends any existence test,
// turns the trap keys off and shows the text in a message box sized to it.
void report_error(program& p, const std::string& text);

// The message box bottom row that shows `text` whole: 17, 18 or 19.
int16_t message_box_rows_for(const std::string& text);

}  // namespace k1
