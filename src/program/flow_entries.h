#pragma once
// The doors between the screen flows. The main menu (shell/) dispatches
// to the Receive and Send flows (screens/) and to the directory listing
// (listing/), and hands a flow's failure to the global error handler
// (listing/), which says where the main menu loop resumes; the command-line
// send (shell/) and the file name entry (screens/) make the handler's
// existence test. Declared here, below every flow folder, so that each
// flow includes only the flows beneath it: listing -> screens -> shell.
// Each function is defined with its flow.
#include "platform/files/dos_error.h"
#include "platform/files/file_name.h"
#include "program/program.h"

namespace k1 {

// The main menu's Receive item: the nine ways of fetching a bank
// (screens/receive_menu.cpp).
void receive_menu(program& p);

// The Send flow: the sorted list of bank files and the choice of one
// (screens/send_menu.cpp).
void send_menu(program& p);

// The main menu's Directory item: lists a filespec, leaves the listing on
// screen and its scroll keys bound (listing/directory_listing.cpp).
void directory_listing(program& p);

// Where the program goes on after a reported failure.
enum class resume_point { main_menu, send_menu };

// Turns a failed file or system operation into its message and says where
// to resume; for a failure outside its table it releases the driver and
// offers the exit dialog (listing/error_handler.cpp).
resume_point global_error_handler(program& p, const dos_error& error);

// Opens the file for reading under the existence-test flag: true when it
// exists. A missing file is absorbed; any other failure propagates
// (listing/error_handler.cpp).
bool existence_test(program& p, const file_name& name);

}  // namespace k1
