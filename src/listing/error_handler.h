#pragma once
// The global error handler. Its two doors, global_error_handler and
// existence_test, are declared with the other flow entries, so that the
// flows above it reach them without including this folder.
#include <string>

#include "program/flow_entries.h"
#include "program/program.h"

namespace k1 {

// The report half of the handler, for a flow that meets a failure it
// reports itself before the main menu follows: ends any existence test,
// turns the trap keys off and shows the text in a message box sized to it.
void report_error(program& p, const std::string& text);

// The message box bottom row that shows `text` whole: 17, 18 or 19.
int16_t message_box_rows_for(const std::string& text);

}  // namespace k1
