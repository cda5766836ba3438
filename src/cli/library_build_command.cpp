// k1tonquill library build [--force] OUT.K1 ID...: a bank file of 32
// patches from the catalogue.
#include "cli/catalogue_access.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/printable_text.h"
#include "exchange/bank_file.h"
#include "library/bank_builder.h"
#include "library/catalogue_file.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"

namespace k1 {
namespace {

struct chosen_patches {
  patch_kind kind = patch_kind::single;
  std::vector<std::vector<uint8_t>> records;
};

// The records of the ids, all of one kind; fails naming the catalogue for
// an unknown id and OUT for mixed kinds.
chosen_patches gather_patches(catalogue& cat, const std::vector<long long>& ids, const std::string& catalogue_path,
                              const std::string& out_name) {
  chosen_patches chosen;
  std::optional<patch_summary> first;
  for (const long long id : ids) {
    const std::optional<patch_summary> s = cat.summary(id);
    std::optional<std::vector<uint8_t>> record = cat.record(id);
    if (!s || !record) fail_file(catalogue_path, "no patch with id " + std::to_string(id));
    if (!first) {
      first = s;
      chosen.kind = s->kind;
    } else if (s->kind != first->kind) {
      fail_file(out_name, "the patches are not all of one kind (" + std::to_string(first->id) + " is a " +
                              kind_word(first->kind) + ", " + std::to_string(id) + " a " + kind_word(s->kind) + ")");
    }
    chosen.records.push_back(std::move(*record));
  }
  return chosen;
}

// The patches of the group, in its order.
std::vector<long long> group_ids(const command_context& c, const std::string& path, const std::string& name) {
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
    const std::optional<std::vector<patch_id>> ids = cat.group(name);
    if (!ids) fail_file(path, "no group " + without_control_bytes(name));
    return *ids;
  });
}

}  // namespace

int run_library_build(command_context& c, const parsed_arguments& a) {
  const std::string& out_name = a.positionals.front();
  std::vector<long long> ids;
  for (size_t i = 1; i < a.positionals.size(); ++i) ids.push_back(patch_id_argument("library build", a.positionals[i]));
  const auto group = a.options.find("--group");
  if (group != a.options.end() && !ids.empty()) fail_usage_of("library build", "IDs or --group, not both");
  const std::string path = catalogue_path_of("library build", a);
  if (group != a.options.end()) ids = group_ids(c, path, group->second);
  if (ids.size() != size_t(records_per_block)) {
    fail_usage_of("library build", "a bank holds 32 patches, " + std::to_string(ids.size()) + " given");
  }

  // Exactly the name given, as every command takes it; the catalogue is
  // known by the file it is, whatever name reaches it.
  return with_catalogue_failures(path, [&] {
    if (is_catalogue_file(path, c.files.resolve(file_name::from_disk(out_name)))) {
      fail_file(out_name, "is the catalogue: a bank is never saved over it");
    }
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
    const chosen_patches chosen = gather_patches(cat, ids, path, out_name);
    // Held from before the check for an existing file to the save, as every
    // change of a bank file holds it.
    const edit_locks held = lock_for_change(c, {out_name});
    if (!a.has("--force") && c.files.exists(file_name::from_disk(out_name))) {
      fail_file(out_name, "exists already (--force replaces it)");
    }
    const std::vector<uint8_t> bytes = build_bank_bytes(chosen.kind, chosen.records);
    if (bytes.empty()) fail_file(path, "is damaged: a patch record has the wrong length");
    const auto save = [&] {
      try {
        c.files.save_replacing(file_name::from_disk(out_name), bytes);
      } catch (const dos_error& e) {
        fail_file(out_name, "cannot be saved (" + dos_error_text(e.number()) + ")");
      }
    };
    // Only --force can replace a file; a new one loses nothing.
    if (a.has("--force")) {
      const std::unique_ptr<write_journal> journal = file_change_journal(c, a);
      change_files_journaled(c, *journal, {{out_name, bytes}}, "built from the library", save);
    } else {
      save();
    }
    c.out.write(without_control_bytes(out_name) + ": a " + (chosen.kind == patch_kind::multi ? "Multi" : "Single") +
                " bank of 32 patches\n");
    return exit_status::success;
  });
}

}  // namespace k1
