// `library build`: a bank file of 32 patches from the catalogue.
#include <filesystem>

#include "exchange/bank_file.h"
#include "library/bank_builder.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_commands.h"
#include "library/library_error.h"
#include "platform/files/file_system.h"

namespace k1::library_commands {
namespace {

// Held from before the check for an existing file to the save, as every
// change of a bank file holds it.
edit_locks lock_out_file(const library_context& c, file_system& files, const std::string& out_name) {
  lock_wait wait;
  wait.limit_seconds = c.wait.limit_seconds;
  wait.now = c.wait.now;
  wait.sleep_for = c.wait.sleep_for;
  try {
    return files.lock_for_edit({file_name::from_disk(out_name)}, wait);
  } catch (const file_busy&) {
    throw library_error(out_name, "busy: another command is changing it");
  } catch (const dos_error& e) {
    throw library_error(out_name, "cannot be saved (" + dos_error_text(e.number()) + ")");
  }
}

// The records stand in the order the ids were given, and are handed to build_bank_bytes in that
// order.
struct chosen_patches {
  patch_kind kind = patch_kind::single;
  std::vector<std::vector<uint8_t>> records;
};

// The records of the ids, all of one kind; throws library_error naming
// the catalogue for an unknown id and OUT for mixed kinds.
chosen_patches gather_patches(catalogue& cat, const std::vector<long long>& ids, const std::string& catalogue_path,
                              const std::string& out_name) {
  chosen_patches chosen;
  std::optional<patch_summary> first;
  // An id given twice is not refused: its record goes in twice.
  for (const long long id : ids) {
    const std::optional<patch_summary> s = cat.summary(id);
    std::optional<std::vector<uint8_t>> record = cat.record(id);
    if (!s || !record) throw library_error(catalogue_path, "no patch with id " + std::to_string(id));
    if (!first) {
      // The first patch sets the kind, and each later one is compared with it, so the message can
      // name both patches that disagree.
      first = s;
      chosen.kind = s->kind;
    } else if (s->kind != first->kind) {
      throw library_error(out_name, "the patches are not all of one kind (" + std::to_string(first->id) + " is a " +
                                        kind_word(first->kind) + ", " + std::to_string(id) + " a " +
                                        kind_word(s->kind) + ")");
    }
    chosen.records.push_back(std::move(*record));
  }
  return chosen;
}

}  // namespace

int build(const library_context& c, const std::vector<std::string>& words) {
  int status = status_ok;
  const std::optional<command_words> split = split_words(c, "build", build_help(), words, {"--force"}, status);
  if (!split) return status;
  const std::vector<std::string>& operands = split->operands;
  if (operands.empty()) return usage_error(c, "build", "no OUT file given");
  const std::string out_name = operands.front();
  std::vector<long long> ids;
  for (size_t i = 1; i < operands.size(); ++i) {
    long long id = 0;
    if (!parse_id(operands[i], id)) return usage_error(c, "build", "\"" + operands[i] + "\" is not a patch id");
    ids.push_back(id);
  }
  if (ids.size() != size_t(records_per_block)) {
    return usage_error(c, "build", "a bank holds 32 patches, " + std::to_string(ids.size()) + " given");
  }

  // Names as the program's file layer takes them: an existing file whose
  // name differs only in case is the one replaced.
  file_system files(c.current_directory.empty() ? std::filesystem::current_path() : c.current_directory);
  return reporting_failures(c, [&] {
    catalogue cat(open_catalogue_file(c.catalogue_path, catalogue_use::read, c.wait));
    const chosen_patches chosen = gather_patches(cat, ids, c.catalogue_path, out_name);
    files.set_notice([&c](const std::string& line) { report(c, line); });
    const edit_locks held = lock_out_file(c, files, out_name);
    if (!split->has("--force") && files.exists(file_name::from_disk(out_name))) {
      throw library_error(out_name, "exists already (--force replaces it)");
    }
    const std::vector<uint8_t> bytes = build_bank_bytes(chosen.kind, chosen.records);
    if (bytes.empty()) throw library_error(c.catalogue_path, "is damaged: a patch record has the wrong length");
    try {
      files.save_replacing(file_name::from_disk(out_name), bytes);
    } catch (const dos_error& e) {
      throw library_error(out_name, "cannot be saved (" + dos_error_text(e.number()) + ")");
    }
    std::fprintf(c.out, "%s: a %s bank of 32 patches\n", out_name.c_str(),
                 chosen.kind == patch_kind::multi ? "Multi" : "Single");
    return status_ok;
  });
}

}  // namespace k1::library_commands
