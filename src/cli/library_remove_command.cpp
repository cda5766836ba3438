// k1tonquill library remove ID... and library forget FILE...: patches and
// places out of the catalogue, each run in one transaction.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/catalogue_access.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "library/sqlite_transaction.h"

namespace k1 {
namespace {

namespace fs = std::filesystem;

// How the catalogue names a file: canonical while it exists, else the
// absolute path with its dots resolved as far as the directories still are.
std::string catalogue_name(const std::string& name) {
  if (name == k1_place_path) return name;  // the K1's own places, fetched
  std::error_code ec;
  const fs::path canonical = fs::canonical(name, ec);
  if (!ec) return canonical.string();
  const fs::path weak = fs::weakly_canonical(fs::absolute(name, ec), ec);
  return ec ? fs::absolute(name).lexically_normal().string() : weak.string();
}

// `work` on the catalogue in one write transaction.
template <typename Work>
void in_transaction(const command_context& c, const std::string& path, Work work) {
  with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::write));
    sqlite_transaction t(cat.db());
    work(cat);
    t.commit();
  });
}

}  // namespace

int run_library_remove(command_context& c, const parsed_arguments& a) {
  std::vector<patch_id> ids;
  for (const std::string& w : a.positionals) {
    const patch_id id = patch_id_argument("library remove", w);
    // An id named twice is removed once.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  const std::string path = catalogue_path_of("library remove", a);
  in_transaction(c, path, [&](catalogue& cat) {
    for (const patch_id id : ids) {
      if (!cat.remove(id)) fail_file(path, "no patch with id " + std::to_string(id) + " (nothing removed)");
    }
  });
  c.out.write(std::to_string(ids.size()) + (ids.size() == 1 ? " patch" : " patches") + " removed\n");
  return exit_status::success;
}

int run_library_forget(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library forget", a);
  std::string lines;
  in_transaction(c, path, [&](catalogue& cat) {
    for (const std::string& name : a.positionals) {
      const catalogue::forgotten f = cat.forget_file(catalogue_name(name));
      if (f.places == 0) fail_file(name, "is not in the library (nothing forgotten)");
      lines += without_control_bytes(name) + ": " + std::to_string(f.places) + " places forgotten, " +
               std::to_string(f.patches) + (f.patches == 1 ? " patch" : " patches") + " removed\n";
    }
  });
  c.out.write(lines);
  return exit_status::success;
}

}  // namespace k1
