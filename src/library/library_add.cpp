// `library add`: bank files into the catalogue, all in one transaction.
#include <filesystem>
#include <set>
#include <system_error>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_commands.h"
#include "library/library_error.h"
#include "library/sqlite_transaction.h"
#include "library/tree_walk.h"

namespace k1::library_commands {
namespace {

namespace fs = std::filesystem;

// The canonical path is what the catalogue is given and what duplicates are found by; the other
// form is for messages.
struct file_to_add {
  std::string shown;     // as the user named it, or as the walk found it
  std::string canonical;
};

struct gathering {
  const library_context& c;
  std::vector<file_to_add> files;
  std::set<std::string> seen;
  bool failed = false;

  void fail(const std::string& text) {
    report(c, text);
    failed = true;
  }

  void take(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec) {
      fail(path.string() + ": " + ec.message());
      return;
    }
    // A file named twice, or reached both directly and through a link, is added once, under the
    // name met first.
    if (seen.insert(canonical.string()).second) files.push_back({path.string(), canonical.string()});
  }

  void gather(const std::string& name, bool recursive) {
    std::error_code ec;
    const fs::file_status st = fs::status(name, ec);
    if (!fs::exists(st)) {
      fail(name + (ec == std::errc::filename_too_long ? ": path too long" : ": no such file or directory"));
      return;
    }
    if (fs::is_directory(st)) {
      if (!recursive) {
        fail(name + ": is a directory (add --recursive to walk it)");
        return;
      }
      walk_tree(
          name,
          [&](const fs::path& p) {
            if (is_patch_file_name(p)) take(p);
          },
          [&](const std::string& t) { fail(t); });
      return;
    }
    take(name);
  }
};

struct totals {
  int files = 0;
  int unchanged = 0;
  int patches = 0;
  int new_patches = 0;
};

}  // namespace

int add(const library_context& c, const std::vector<std::string>& words) {
  int status = status_ok;
  const std::optional<command_words> split = split_words(c, "add", add_help(), words, {"--recursive", "-r"}, status);
  if (!split) return status;
  if (split->operands.empty()) return usage_error(c, "add", "no FILE given");
  const bool recursive = split->has("--recursive") || split->has("-r");

  gathering g{c, {}, {}, false};
  for (const std::string& name : split->operands) g.gather(name, recursive);

  totals t;
  return reporting_failures(c, [&] {
    catalogue cat(open_catalogue_file(c.catalogue_path, catalogue_use::write, c.wait));
    // Taken once, so every file of this run carries the same time.
    const std::string added = timestamp(c);
    sqlite_transaction transaction(cat.db());
    for (const file_to_add& f : g.files) {
      const patch_source source = blocks_of_file(f.canonical);
      if (!source.ok()) {
        // A refused file is left out while the rest go on and are committed; the command still
        // ends with status_failed.
        g.fail(f.shown + ": " + source.refusal + " (skipped)");
        continue;
      }
      const file_added r = cat.add_file(f.canonical, source.blocks, added);
      ++t.files;
      if (!r.changed) ++t.unchanged;
      t.patches += r.patches;
      t.new_patches += r.new_patches;
      if (c.after_each_file) c.after_each_file(f.canonical);
    }
    transaction.commit();
    // Printed after the commit, so the totals are not shown for a run whose commit threw.
    std::fprintf(c.out, "%d %s read (%d unchanged): %d patches, %d new\n", t.files, t.files == 1 ? "file" : "files",
                 t.unchanged, t.patches, t.new_patches);
    return g.failed ? status_failed : status_ok;
  });
}

}  // namespace k1::library_commands
