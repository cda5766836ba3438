#pragma once
// The subcommands, each run with its arguments parsed and counted.
#include "cli/command.h"

namespace k1 {

int run_info(command_context& c, const parsed_arguments& a);
int run_export(command_context& c, const parsed_arguments& a);
int run_import(command_context& c, const parsed_arguments& a);
int run_rename(command_context& c, const parsed_arguments& a);
int run_copy(command_context& c, const parsed_arguments& a);
int run_diff(command_context& c, const parsed_arguments& a);
int run_swap(command_context& c, const parsed_arguments& a);
int run_receive(command_context& c, const parsed_arguments& a);
int run_send(command_context& c, const parsed_arguments& a);
// `library` alone: the browser; and the library's commands.
int run_library_browser(command_context& c, const parsed_arguments& a);
int run_library_add(command_context& c, const parsed_arguments& a);
int run_library_list(command_context& c, const parsed_arguments& a);
int run_library_build(command_context& c, const parsed_arguments& a);
int run_library_remove(command_context& c, const parsed_arguments& a);
int run_library_forget(command_context& c, const parsed_arguments& a);
int run_library_put(command_context& c, const parsed_arguments& a);
int run_library_tag(command_context& c, const parsed_arguments& a);
int run_library_untag(command_context& c, const parsed_arguments& a);
int run_library_tags(command_context& c, const parsed_arguments& a);
int run_library_favourite(command_context& c, const parsed_arguments& a);
int run_library_unfavourite(command_context& c, const parsed_arguments& a);
int run_library_hide(command_context& c, const parsed_arguments& a);
int run_library_unhide(command_context& c, const parsed_arguments& a);
int run_library_group(command_context& c, const parsed_arguments& a);
int run_library_groups(command_context& c, const parsed_arguments& a);
// The table of automatic tags, as `library tags --help` ends.
std::string category_table_text();
int run_fetch(command_context& c, const parsed_arguments& a);
int run_put(command_context& c, const parsed_arguments& a);
int run_audition(command_context& c, const parsed_arguments& a);
int run_undo(command_context& c, const parsed_arguments& a);

}  // namespace k1
