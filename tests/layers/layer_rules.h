#pragma once
// The layers of src/ as its #include lines and its libraries' link lines
// draw them, held to one table of the edges allowed between folders; and
// no two files of src/ sharing a name. CONTRIBUTING.md shows the same
// table.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace k1::testing {

// A folder of src/ and the folders it builds on directly; it may include
// whatever those may include too, and its library links those folders'
// libraries.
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
  // belong to one folder alone (by prefix: "curses.h", "alsa/"), with the
  // libraries outside the tree that only its library links.
  std::string_view platform;
  std::vector<std::string_view> system_headers;
  struct owned_headers {
    std::string_view folder;
    std::vector<std::string_view> headers;
    std::vector<std::string_view> libraries;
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

// The library CMake builds of a folder: k1_ and the folder, '/' as '_'.
std::string library_of(std::string_view folder);

// A library of the build and what it links, as CMake holds it.
struct library_links {
  std::string library;
  std::vector<std::string> links;
};

// The lines "k1_cli: k1_library k1_exchange ..." the build writes.
std::vector<library_links> parse_library_links(const std::string& text);
// Every link the table does not allow, each row without a library and
// each library without a row, one message each.
std::vector<std::string> link_problems(const std::vector<library_links>& libraries, const layer_rules& rules);

// A row of a layer table: the folders it is about and what they build on.
struct table_row {
  std::vector<std::string> folders;
  std::vector<std::string> builds_on;
};

// The rows of the table in the section "## Layers" of a markdown text:
// the folders named in `code` in its first column, those it builds on in
// its third ("nothing" for none), a trailing '/' left off.
std::vector<table_row> parse_markdown_layers(const std::string& markdown);
// Every folder the markdown table shows otherwise than `rules`, or not at
// all, or that `rules` has no row for.
std::vector<std::string> document_problems(const std::vector<table_row>& shown, const layer_rules& rules);

}  // namespace k1::testing
