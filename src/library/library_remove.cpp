// `library remove` and `library forget`: patches and places out of the
// catalogue, each run in one transaction.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_commands.h"
#include "library/library_error.h"
#include "library/sqlite_transaction.h"

namespace k1::library_commands {
namespace {

namespace fs = std::filesystem;

// How the catalogue names a file: canonical while it exists, else the
// absolute path with its dots resolved as far as the directories still are.
std::string catalogue_name(const std::string& name) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(name, ec);
  if (!ec) return canonical.string();
  const fs::path weak = fs::weakly_canonical(fs::absolute(name, ec), ec);
  return ec ? fs::absolute(name).lexically_normal().string() : weak.string();
}

// `work` on the catalogue in one write transaction.
template <typename Work>
int in_transaction(const library_context& c, Work work) {
  return reporting_failures(c, [&] {
    catalogue cat(open_catalogue_file(c.catalogue_path, catalogue_use::write, c.wait));
    sqlite_transaction t(cat.db());
    work(cat);
    t.commit();
    return status_ok;
  });
}

}  // namespace

int remove(const library_context& c, const std::vector<std::string>& words) {
  int status = status_ok;
  const std::optional<command_words> split = split_words(c, "remove", remove_help(), words, {}, status);
  if (!split) return status;
  if (split->operands.empty()) return usage_error(c, "remove", "no ID given");
  std::vector<long long> ids;
  for (const std::string& w : split->operands) {
    long long id = 0;
    if (!parse_id(w, id)) return usage_error(c, "remove", "\"" + w + "\" is not a patch id");
    // An id named twice is removed once.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  int removed = 0;
  const int result = in_transaction(c, [&](catalogue& cat) {
    for (const long long id : ids) {
      if (!cat.remove(id)) {
        throw library_error(c.catalogue_path, "no patch with id " + std::to_string(id) + " (nothing removed)");
      }
      ++removed;
    }
  });
  if (result == status_ok) std::fprintf(c.out, "%d %s removed\n", removed, removed == 1 ? "patch" : "patches");
  return result;
}

int forget(const library_context& c, const std::vector<std::string>& words) {
  int status = status_ok;
  const std::optional<command_words> split = split_words(c, "forget", forget_help(), words, {}, status);
  if (!split) return status;
  if (split->operands.empty()) return usage_error(c, "forget", "no FILE given");
  std::vector<std::string> lines;
  const int result = in_transaction(c, [&](catalogue& cat) {
    for (const std::string& name : split->operands) {
      const catalogue::forgotten f = cat.forget_file(catalogue_name(name));
      if (f.places == 0) throw library_error(name, "is not in the library (nothing forgotten)");
      lines.push_back(name + ": " + std::to_string(f.places) + " places forgotten, " + std::to_string(f.patches) +
                      (f.patches == 1 ? " patch" : " patches") + " removed");
    }
  });
  if (result == status_ok)
    for (const std::string& line : lines) std::fprintf(c.out, "%s\n", line.c_str());
  return result;
}

}  // namespace k1::library_commands
