// k1tonquill library put ID --to K1SLOT [--no-backup]: a patch of the
// catalogue written into one slot of the K1, as put writes one from a file.
#include <string>

#include "cli/catalogue_access.h"
#include "cli/commands.h"
#include "cli/k1_slot_argument.h"
#include "cli/patch_writes.h"
#include "exchange/bank_layout.h"

namespace k1 {
namespace {

// The catalogue's record checked as a file's would be: the K1 refuses a
// record of the wrong length or with a failing checksum.
patch_to_send patch_from_catalogue(const command_context& c, const std::string& path, patch_id id) {
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
    const std::optional<patch_summary> s = cat.summary(id);
    std::optional<std::vector<uint8_t>> record = cat.record(id);
    if (!s || !record) fail_file(path, "no patch with id " + std::to_string(id));
    patch_to_send patch;
    patch.multi = s->kind == patch_kind::multi;
    patch.where = "patch " + std::to_string(id);
    const size_t size = patch.multi ? size_t(multi_record_size) : size_t(single_record_size);
    if (record->size() != size) fail_file(path, "is damaged: a patch record has the wrong length");
    patch.record = std::move(*record);
    if (!patch_record_checksum_holds(patch.record)) fail_file(patch.where, "the patch's checksum fails; not sent");
    patch.name = record_name_text(patch.record);
    return patch;
  });
}

}  // namespace

int run_library_put(command_context& c, const parsed_arguments& a) {
  const patch_id id = patch_id_argument("library put", a.positionals[0]);
  const auto to_option = a.options.find("--to");
  if (to_option == a.options.end()) fail_usage_of("library put", "--to K1SLOT is missing: the slot of the K1 to write");
  const k1_slot to = k1_slot_from_argument(to_option->second);
  const std::string path = catalogue_path_of("library put", a);
  const patch_to_send patch = patch_from_catalogue(c, path, id);
  return put_patch_into(c, a, patch, to);
}

}  // namespace k1
