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
#include "exchange/syx_import.h"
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
  std::string shown;     // as the user named it, or as the walk found it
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

// The bank file a file holds, by the bounded reader of its kind: a .syx
// file (or a Standard MIDI File) as `import` reads it, its K1 block dumps
// one bank or the three of All Data. Standard input is either: a bank
// file when its bytes are exactly one bank, else a .syx. Fails naming the
// file as shown.
std::vector<uint8_t> bank_file_in(command_context& c, const std::string& name) {
  std::vector<uint8_t> bytes;
  if (is_standard_stream(name)) {
    bytes = read_input_bytes(c, name, longest_syx_file);
    if (bytes.size() <= longest_bank_file && read_bank_image(bytes)) return bytes;
  } else if (!is_syx_file_name(name) && !is_midi_file_name(name)) {
    return read_bank_file_bytes(c.files, name);
  } else {
    bytes = read_sysex_file(c.files, name);
  }
  syx_import bank = bank_file_from_syx(bytes);
  if (bank.bank_file.empty()) fail_file(name, bank.problem);
  return std::move(bank.bank_file);
}

}  // namespace

int run_library_add(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library add", a);
  const bool recursive = a.has("--recursive");

  gathering g{c, {}, {}, false};
  for (const std::string& name : a.positionals) g.gather(name, recursive);

  added_totals t;
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::write));
    const std::string added = timestamp(c);
    sqlite_transaction transaction(cat.db());
    for (const file_to_add& f : g.files) {
      bank_added r;
      try {
        r = cat.add_bank(f.canonical, bank_file_in(c, f.shown), added);
      } catch (const command_failure& e) {
        g.fail(std::string(e.what()) + " (skipped)");
        continue;
      }
      if (!r.ok()) {
        g.fail(f.shown + ": " + r.refusal + " (skipped)");
        continue;
      }
      t.count(r.added);
      if (c.after_each_file) c.after_each_file(f.canonical);
    }
    transaction.commit();
    c.out.write(added_line(t));
    return g.failed ? exit_status::failed : exit_status::success;
  });
}

}  // namespace k1
