#pragma once
// The layers of src/ as its #include lines draw them, held to one table
// of the edges allowed between folders; and no two files of src/ sharing
// a name. CONTRIBUTING.md shows the same table.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace k1::testing {

// A folder of src/ ("" for the top-level headers) and the folders it
// builds on directly; it may include whatever those may include too.
struct layer {
  std::string_view folder;
  std::vector<std::string_view> builds_on;
};

// A system header a file may include although its folder may not, with
// the reason.
struct header_exception {
  std::string_view file;  // from src/
  std::string_view header;
  std::string_view why;
};

struct layer_rules {
  std::vector<layer> layers;
  // Files that may include anything.
  std::vector<std::string_view> anything_goes;
  // Folders below which every system header is fine, and the headers that
  // belong to one folder alone (by prefix: "curses.h", "alsa/").
  std::string_view platform;
  std::vector<std::string_view> system_headers;
  struct owned_headers {
    std::string_view folder;
    std::vector<std::string_view> headers;
  };
  std::vector<owned_headers> owned;
  std::vector<header_exception> header_exceptions;
  // File names that may occur more than once under src/.
  std::vector<std::string_view> shared_names;
};

// The rules of this source tree.
const layer_rules& project_rules();

// Every file, line, include and rule that breaks `rules` in the tree at
// `src`, one message each; empty when the tree keeps them.
std::vector<std::string> include_problems(const std::filesystem::path& src, const layer_rules& rules);
// Names shared by two files or more, and allowed shared names no longer
// shared.
std::vector<std::string> shared_name_problems(const std::filesystem::path& src, const layer_rules& rules);
// Folders that reach themselves through the table, and folders named in
// it without a row of their own.
std::vector<std::string> table_problems(const layer_rules& rules);

}  // namespace k1::testing
