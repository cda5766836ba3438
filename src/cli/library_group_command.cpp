// k1tonquill library group NAME ID... [--append] | NAME --delete, and
// library groups: ordered lists of patches, each run in one transaction.
#include "cli/catalogue_access.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "library/sqlite_transaction.h"

namespace k1 {
namespace {

std::string right_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string checked_group_name(const std::string& word) {
  if (word.empty() || word.find_first_not_of(' ') == std::string::npos) {
    fail_usage_of("library group", "a group's name is not empty");
  }
  return word;
}

}  // namespace

int run_library_group(command_context& c, const parsed_arguments& a) {
  const std::string name = checked_group_name(a.positionals.front());
  const bool remove = a.has("--delete");
  std::vector<patch_id> ids;
  // A patch may be in a group more than once: the ids stay as given.
  for (size_t i = 1; i < a.positionals.size(); ++i) ids.push_back(patch_id_argument("library group", a.positionals[i]));
  if (remove && !ids.empty()) fail_usage_of("library group", "--delete takes no ID");
  if (!remove && ids.empty()) fail_usage_of("library group", "at least one ID, or --delete");
  const std::string path = catalogue_path_of("library group", a);
  size_t count = 0;
  with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::write));
    sqlite_transaction t(cat.db());
    if (remove) {
      if (!cat.delete_group(name)) fail_file(path, "no group " + without_control_bytes(name));
    } else {
      for (const patch_id id : ids) {
        if (!cat.exists(id)) fail_file(path, "no patch with id " + std::to_string(id) + " (nothing changed)");
      }
      cat.set_group(name, ids, a.has("--append"));
      count = cat.group(name)->size();
    }
    t.commit();
  });
  const std::string shown = without_control_bytes(name);
  c.out.write(remove ? "group " + shown + " deleted\n"
                     : "group " + shown + ": " + std::to_string(count) + (count == 1 ? " patch\n" : " patches\n"));
  return exit_status::success;
}

int run_library_groups(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library groups", a);
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
    sqlite_transaction snapshot(cat.db(), transaction_kind::read);
    std::string text;
    for (const counted_name& g : cat.groups()) {
      text += right_aligned(std::to_string(g.count), 6) + "  " + without_control_bytes(g.name) + "\n";
    }
    c.out.write(text);
    return exit_status::success;
  });
}

}  // namespace k1
