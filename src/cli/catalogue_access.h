#pragma once
// The patch catalogue as the commands reach it: the file --library names
// or the default one, opened with the run's lock wait, its failures ended
// as the commands' one line "k1tonquill: FILE: what happened".
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/command.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_error.h"
#include "library/sqlite_error.h"

namespace k1 {

// The catalogue file `given` names, or the default one when it names none;
// a failure when there is no place for it.
std::string catalogue_path_or_default(const std::optional<std::string>& given);
// For the library's commands: --library's value, which may not be empty.
std::string catalogue_path_of(std::string_view command, const parsed_arguments& a);

std::unique_ptr<sqlite_database> open_catalogue(const command_context& c, const std::string& path, catalogue_use use);

// `work()` with the catalogue's failures as command failures: its own
// line naming the file, or SQLite's naming the catalogue at `path`.
template <typename Work>
auto with_catalogue_failures(const std::string& path, Work work) {
  try {
    return work();
  } catch (const library_error& e) {
    throw command_failure(command_failure::kind::file, e.what());
  } catch (const sqlite_error& e) {
    fail_file(path, catalogue_failure_text(e));
  }
}

// A patch id as typed: digits only, at least 1; else a usage failure of
// `command`.
patch_id patch_id_argument(std::string_view command, const std::string& word);

// The date a place is written with.
std::string timestamp(const command_context& c);

// What an add took in, as the line that ends it says.
struct added_totals {
  int files = 0;
  int unchanged = 0;
  int patches = 0;
  int new_patches = 0;
  void count(const file_added& r);
};
std::string added_line(const added_totals& t);

// The bank a command holds in memory (`receive --library` the one it has
// just saved at `path`) into the catalogue, in a transaction of its own;
// writes the add's line.
void add_bank_to_catalogue(command_context& c, const std::string& catalogue_path, const std::string& path,
                           std::span<const uint8_t> bank_file);

}  // namespace k1
