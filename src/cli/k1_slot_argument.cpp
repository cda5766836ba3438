#include "cli/k1_slot_argument.h"

#include "cli/command_files.h"
#include "cli/printable_text.h"
#include "cli/slot_argument.h"
#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/one_patch_dump.h"

namespace k1 {

k1_slot k1_slot_from_argument(const std::string& text) {
  const std::optional<k1_slot> slot = parse_k1_slot(text);
  if (!slot) {
    fail_usage("\"" + text + "\" is no K1 slot: I:, i:, E:, e: for the Single banks of the internal memory and " +
               "the card, MI:, ME: for their Multi banks, then A-1 to D-8 (i:D-8, MI:A-1)");
  }
  return *slot;
}

std::string record_name_text(const std::vector<uint8_t>& record) {
  std::string name(record.begin(), record.begin() + std::min<std::ptrdiff_t>(patch_name_length, record.size()));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return without_control_bytes(name);
}

patch_to_send patch_from_file(file_system& files, const std::string& file, const std::optional<std::string>& slot) {
  patch_to_send patch;
  if (slot) {
    const slot_argument where = slot_from_argument(*slot);
    const bank_image bank = read_bank_file(files, file);
    const patch_place place = place_of(bank, where, file);
    const std::span<const uint8_t> record = bank.record(place.block, place.index);
    patch.record.assign(record.begin(), record.end());
    patch.multi = bank.blocks[place.block].bank_start_number == multi_bank;
    patch.where = file + " " + place_name(bank, place);
  } else {
    const std::optional<one_patch_dump> dump = read_one_patch_dump(read_whole_file(files, file, longest_syx_file));
    if (!dump) fail_file(file, "not a one-patch dump (a bank file needs the SLOT of its patch)");
    patch.record = dump->record;
    patch.multi = dump->slot.is_multi();
    patch.where = file;
  }
  if (!patch_record_checksum_holds(patch.record)) fail_file(patch.where, "the patch's checksum fails; not sent");
  patch.name = record_name_text(patch.record);
  return patch;
}

void check_patch_fits(const patch_to_send& patch, const k1_slot& to) {
  if (patch.multi == to.is_multi()) return;
  fail_usage(patch.where + " holds a " + (patch.multi ? "Multi" : "Single") + " patch, which goes only into a " +
             (patch.multi ? "Multi slot (MI:, ME:)" : "Single slot (I:, i:, E:, e:)") + ", not " + k1_slot_text(to));
}

}  // namespace k1
