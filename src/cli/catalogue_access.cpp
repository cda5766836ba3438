#include "cli/catalogue_access.h"

#include <algorithm>

#include "library/sqlite_transaction.h"

namespace k1 {

std::string catalogue_path_or_default(const std::optional<std::string>& given) {
  if (given && !given->empty()) return *given;
  const std::optional<std::string> path = default_library_path();
  if (!path) fail_file("library", "no place for the catalogue: set HOME or XDG_DATA_HOME, or give --library PATH");
  return *path;
}

std::string catalogue_path_of(std::string_view command, const parsed_arguments& a) {
  const auto given = a.options.find("--library");
  if (given == a.options.end()) return catalogue_path_or_default(std::nullopt);
  if (given->second.empty()) fail_usage_of(command, "--library needs the path of a catalogue file");
  return given->second;
}

std::unique_ptr<sqlite_database> open_catalogue(const command_context& c, const std::string& path, catalogue_use use) {
  return open_catalogue_file(path, use, c.catalogue_wait != nullptr ? *c.catalogue_wait : busy_wait::system());
}

patch_id patch_id_argument(std::string_view command, const std::string& word) {
  patch_id value = 0;
  const bool digits = !word.empty() && word.size() <= 18 &&
                      std::all_of(word.begin(), word.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (digits)
    for (const char ch : word) value = value * 10 + (ch - '0');
  if (value < 1) fail_usage_of(command, "\"" + word + "\" is not a patch id");
  return value;
}

std::string timestamp(const command_context& c) { return c.now ? c.now() : utc_timestamp_now(); }

void added_totals::count(const file_added& r) {
  ++files;
  if (!r.changed) ++unchanged;
  patches += r.patches;
  new_patches += r.new_patches;
}

std::string added_line(const added_totals& t) {
  return std::to_string(t.files) + (t.files == 1 ? " file" : " files") + " read (" + std::to_string(t.unchanged) +
         " unchanged): " + std::to_string(t.patches) + " patches, " + std::to_string(t.new_patches) + " new\n";
}

void add_bank_to_catalogue(command_context& c, const std::string& catalogue_path, const std::string& path,
                           std::span<const uint8_t> bank_file) {
  added_totals t;
  with_catalogue_failures(catalogue_path, [&] {
    catalogue cat(open_catalogue(c, catalogue_path, catalogue_use::write));
    sqlite_transaction transaction(cat.db());
    const bank_added r = cat.add_bank(path, bank_file, timestamp(c));
    if (!r.ok()) fail_file(path, r.refusal);
    t.count(r.added);
    transaction.commit();
  });
  c.out.write(added_line(t));
}

}  // namespace k1
