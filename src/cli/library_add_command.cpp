// k1tonquill library add [--recursive] FILE...: bank files into the
// catalogue, all in one transaction.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/catalogue_access.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/sysex_files.h"
#include "exchange/midi_file.h"
#include "library/patch_source.h"
#include "library/sqlite_transaction.h"
#include "library/tree_walk.h"

namespace k1 {
namespace {

namespace fs = std::filesystem;

// The place of the patches read from standard input ("-"), with the date
// as every place has.
const std::string standard_input_place = "(standard input)";

struct file_to_add {
  std::string shown;  // as the user named it, or as the walk found it
  std::string canonical;
};

struct gathering {
  command_context& c;
  std::vector<file_to_add> files;
  std::set<std::string> seen;
  bool failed = false;

  void fail(const std::string& text) {
    write_failure(c, text);
    failed = true;
  }

  void take(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec) {
      fail(path.string() + ": " + ec.message());
      return;
    }
    if (seen.insert(canonical.string()).second) files.push_back({path.string(), canonical.string()});
  }

  void gather(const std::string& name, bool recursive) {
    if (is_standard_stream(name)) {
      if (seen.insert(standard_input_place).second) files.push_back({name, standard_input_place});
      return;
    }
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

// The patches a file holds, by the bounded reader of its kind: a bank
// file's, or the K1 block dumps and one-patch dumps of a .syx file or of a
// Standard MIDI File's System Exclusive. Standard input is either: a bank
// file when its bytes are exactly one bank, else a .syx. Fails naming the
// file as shown.
patch_source patches_in(command_context& c, const std::string& name) {
  if (is_standard_stream(name)) {
    const std::vector<uint8_t> bytes = read_input_bytes(c, name, longest_syx_file);
    if (bytes.size() <= longest_bank_file && read_bank_image(bytes)) return blocks_of_bank_file(bytes);
    return blocks_of_syx_file(bytes);
  }
  if (is_syx_file_name(name) || is_midi_file_name(name)) return blocks_of_syx_file(read_sysex_file(c.files, name));
  return blocks_of_bank_file(read_bank_file_bytes(c.files, name));
}

int patches_of(const patch_source& source) {
  int n = 0;
  for (const patch_block& b : source.blocks) n += int(b.records.size());
  return n;
}

// "bad.K1: damaged I:A-7, I:B-2 left out; 30 patches added"
std::string damaged_line(const std::string& shown, const patch_source& source) {
  std::string names;
  for (const std::string& d : source.damaged) names += (names.empty() ? "" : ", ") + d;
  const int added = patches_of(source);
  return shown + ": damaged " + names + " left out; " + std::to_string(added) + (added == 1 ? " patch" : " patches") +
         " added";
}

}  // namespace

int run_library_add(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library add", a);
  const bool recursive = a.has("--recursive");
  const bool automatic_tags = !a.has("--no-auto");

  gathering g{c, {}, {}, false};
  for (const std::string& name : a.positionals) g.gather(name, recursive);

  added_totals t;
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::write));
    const std::string added = timestamp(c);
    sqlite_transaction transaction(cat.db());
    for (const file_to_add& f : g.files) {
      patch_source source;
      try {
        source = patches_in(c, f.shown);
      } catch (const command_failure& e) {
        g.fail(std::string(e.what()) + " (skipped)");
        continue;
      }
      if (!source.ok()) {
        g.fail(f.shown + ": " + source.refusal + " (skipped)");
        continue;
      }
      if (!source.damaged.empty()) g.fail(damaged_line(f.shown, source));
      t.count(cat.add_file(f.canonical, source.blocks, added, automatic_tags));
      if (c.after_each_file) c.after_each_file(f.canonical);
    }
    transaction.commit();
    c.out.write(added_line(t));
    return g.failed ? exit_status::failed : exit_status::success;
  });
}

}  // namespace k1
