// k1tonquill swap FILE_A SLOT_A FILE_B SLOT_B
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/patch_edits.h"
#include "cli/slot_argument.h"
#include "platform/files/staged_save.h"

namespace k1 {
namespace {

// Two names for one file (the same name, another case of it, a link to
// it): the swap is made in one bank and saved once.
bool one_file(const file_system& files, const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same =
      std::filesystem::equivalent(files.resolve(file_as_given(a)), files.resolve(file_as_given(b)), error);
  return !error && same;
}

// Gives a copy and not the span, because the swap writes over a record while its old bytes are
// still needed.
std::vector<uint8_t> record_at(const bank_image& image, const patch_place& place) {
  const std::span<const uint8_t> r = image.record(place.block, place.index);
  return {r.begin(), r.end()};
}

void check_same_kind(const bank_image& a, const patch_place& pa, const bank_image& b, const patch_place& pb) {
  if (is_multi_place(a, pa) == is_multi_place(b, pb)) return;
  const auto kind = [](const bank_image& image, const patch_place& place) {
    return std::string(is_multi_place(image, place) ? "a Multi" : "a Single") + " patch (" + place_name(image, place) +
           ")";
  };
  // Reads, for example, "cannot swap a Single patch (I:A-1) with a Multi patch (M:D-8)".
  fail_usage("cannot swap " + kind(a, pa) + " with " + kind(b, pb));
}

// Both files written whole before either is renamed, so a failure leaves
// both as they were.
void save_both(file_system& files, const std::string& file_a, const bank_image& a, const std::string& file_b,
               const bank_image& b) {
  staged_save save(files);
  // Follows the step in progress so that the failure names the right file: A or B while each is
  // prepared, both during the commit.
  std::string saving = file_a;
  try {
    save.prepare(file_as_given(file_a), a.bytes);
    saving = file_b;
    save.prepare(file_as_given(file_b), b.bytes);
    saving = file_a + " and " + file_b;
    save.commit();
  } catch (const dos_error& e) {
    fail_file(saving, "not saved: " + dos_error_text(e.number()));
  }
}

}  // namespace

int run_swap(command_context& c, const parsed_arguments& a) {
  const std::string& file_a = a.positionals[0];
  const slot_argument slot_a = slot_from_argument(a.positionals[1]);
  const std::string& file_b = a.positionals[2];
  const slot_argument slot_b = slot_from_argument(a.positionals[3]);

  // Two names of one file take one lock.
  const edit_locks held = lock_for_change(c, {file_a, file_b});
  bank_image bank_a = read_bank_file(c.files, file_a);
  const patch_place place_a = place_of(bank_a, slot_a, file_a);
  if (one_file(c.files, file_a, file_b)) {
    const patch_place place_b = place_of(bank_a, slot_b, file_b);
    check_same_kind(bank_a, place_a, bank_a, place_b);
    check_record_intact(bank_a, place_a, file_a, "swapped");
    check_record_intact(bank_a, place_b, file_b, "swapped");
    const std::vector<uint8_t> record_a = record_at(bank_a, place_a);
    set_patch_record(bank_a, place_a, record_at(bank_a, place_b));
    set_patch_record(bank_a, place_b, record_a);
    journaled_save(c, a, file_a, bank_a.bytes,
                   place_name(bank_a, place_a) + " and " + place_name(bank_a, place_b) + " swapped");
    return exit_status::success;
  }

  bank_image bank_b = read_bank_file(c.files, file_b);
  const patch_place place_b = place_of(bank_b, slot_b, file_b);
  check_same_kind(bank_a, place_a, bank_b, place_b);
  check_record_intact(bank_a, place_a, file_a, "swapped");
  check_record_intact(bank_b, place_b, file_b, "swapped");
  const std::vector<uint8_t> record_a = record_at(bank_a, place_a);
  set_patch_record(bank_a, place_a, record_at(bank_b, place_b));
  set_patch_record(bank_b, place_b, record_a);
  // Each file has an entry of its own; both are recorded before either
  // is replaced.
  const std::unique_ptr<write_journal> journal = file_change_journal(c, a);
  change_files_journaled(c, *journal, {{file_a, bank_a.bytes}, {file_b, bank_b.bytes}},
                         place_name(bank_a, place_a) + " swapped with " + file_b + " " + place_name(bank_b, place_b),
                         [&] { save_both(c.files, file_a, bank_a, file_b, bank_b); });
  return exit_status::success;
}

}  // namespace k1
