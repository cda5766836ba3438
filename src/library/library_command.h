#pragma once
// `k1tonquill library ...`: the patch library's commands, and with no
// command word its browser. Exit status 0 on success, 1 when a file or
// the catalogue fails (one line on stderr, "k1tonquill: FILE: what
// happened"), 2 for a usage error.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/sqlite_database.h"

namespace k1 {

class catalogue;

// What the library needs from the program around it.
struct library_screen_host {
  // Runs the browser on `cat` on a program built and started as the
  // full-screen run builds it (terminal, MIDI side chosen by
  // `link_options`: --midi PORT, --emulate[=OPTIONS]); returns the exit
  // status. Prints its own errors.
  std::function<int(const std::vector<std::string>& link_options, catalogue& cat)> open_browser;
};

// Everything a command run depends on besides its words.
struct library_context {
  std::string catalogue_path;  // --library replaces it; empty: none found
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  busy_wait wait = busy_wait::system();
  std::function<std::string()> now;  // ISO 8601 UTC; the system clock when unset
  std::filesystem::path current_directory;  // for OUT names; the process's when empty
  // Fault injection: called inside add's transaction after each file.
  std::function<void(const std::string& path)> after_each_file;
};

// `args` are the words after "library".
int run_library_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                        const library_screen_host& host = {});
int run_library_command(const library_context& context, const std::vector<std::string>& args,
                        const library_screen_host& host = {});

}  // namespace k1
