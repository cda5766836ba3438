// k1tonquill undo [ID] [--list [--json]] [--force]
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/bank_kind_names.h"
#include "cli/bank_writes.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/file_journal.h"
#include "cli/k1_slot_argument.h"
#include "cli/k1_station.h"
#include "cli/patch_writes.h"
#include "cli/printable_text.h"
#include "cli/write_journal.h"
#include "exchange/one_patch.h"
#include "exchange/one_patch_dump.h"
#include "exchange/patch_exchange.h"
#include "platform/text/json_text.h"

namespace k1 {
namespace {

journal_id id_from_argument(const std::string& text) {
  journal_id id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) {
    fail_usage("\"" + text + "\" is no journal entry: a number, as undo --list shows them");
  }
  return id;
}

// What a journaled record or file was, in words.
std::string contents_text(const journal_entry& e, const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return "(no file)";
  if (e.target == journal_target::k1_slot) return record_name_text(*bytes);
  return std::to_string(bytes->size()) + " bytes";
}

void list_entries(command_context& c, write_journal& j, bool json) {
  const std::vector<journal_entry> all = j.entries().entries();
  if (json) {
    std::string text = "[";
    for (size_t i = 0; i < all.size(); ++i) {
      const journal_entry& e = all[i];
      text += std::string(i == 0 ? "" : ",") + "\n  {\"id\": " + std::to_string(e.id) +
              ", \"made\": " + json_string(e.made) + ", \"target\": " + json_string(journal_target_word(e.target)) +
              ", \"place\": " + json_string(e.place) + ", \"what\": " + json_string(e.what) +
              ", \"written\": " + json_string(contents_text(e, e.written)) +
              ", \"was\": " + json_string(contents_text(e, e.was)) +
              ", \"state\": " + json_string(journal_state_word(e.state)) +
              ", \"undoes\": " + (e.undoes ? std::to_string(*e.undoes) : "null") +
              ", \"change_of\": " + (e.change_of ? std::to_string(*e.change_of) : "null") + "}";
    }
    c.out.write(text + (all.empty() ? "]\n" : "\n]\n"));
    return;
  }
  for (const journal_entry& e : all) {
    c.out.write(without_control_bytes(std::to_string(e.id) + "  " + e.made + "  " + e.place + "  " + e.what + " (was " +
                                      contents_text(e, e.was) + ")  " + journal_state_word(e.state)) +
                "\n");
  }
}

journal_entry entry_to_undo(write_journal& j, const parsed_arguments& a) {
  if (a.positionals.empty()) {
    const std::optional<journal_entry> newest = j.entries().newest_to_undo();
    if (!newest) fail_file(j.path(), "nothing to undo");
    return *newest;
  }
  const journal_id id = id_from_argument(a.positionals[0]);
  const std::optional<journal_entry> e = j.entries().entry(id);
  if (!e) fail_file(j.path(), "no journal entry " + std::to_string(id) + " (undo --list shows them)");
  if (e->state == journal_state::undone) fail_file(j.path(), "entry " + std::to_string(id) + " is undone already");
  return *e;
}

void refuse_changed(const journal_entry& e, bool force) {
  if (force) return;
  fail_file(e.place, "changed since entry " + std::to_string(e.id) +
                         " was written; nothing put back (--force puts it back all the same)");
}

// A catalogue may come from anywhere: what its journal would put back is
// checked as a file's bytes are before they reach the K1.
bool patch_fits(const k1_slot& slot, const std::vector<uint8_t>& record) {
  const std::optional<one_patch_dump> dump = read_one_patch_dump(patch_dump(0, slot.memory_byte, slot.number, record));
  return dump && dump->checksum_holds;
}

void undo_slot(command_context& c, const parsed_arguments& a, write_journal& j, const journal_entry& e) {
  const std::optional<k1_slot> slot = parse_k1_slot(e.place);
  if (!slot || !e.was) fail_file(j.path(), "entry " + std::to_string(e.id) + " names no slot of the K1");
  if (!patch_fits(*slot, *e.was)) {
    fail_file(j.path(), "entry " + std::to_string(e.id) + " holds no patch for " + e.place + "; nothing put back");
  }
  k1_station station(c, link_choice_of(a));
  const std::vector<uint8_t> now = fetch_slot(station, *slot);
  if (now != e.written) refuse_changed(e, a.has("--force"));
  write_patch_journaled(station, j, *slot, *e.was, "undo of " + std::to_string(e.id), now, e.id);
  j.mark_undone(e.id);
  c.out.write(e.place + ": " + record_name_text(*e.was) + " put back: Write Successful...\n");
}

bool is_target_of(const bank_image& bank, const bank_kind& kind) {
  const std::vector<const bank_kind*> targets = targets_for(bank);
  return std::find(targets.begin(), targets.end(), &kind) != targets.end();
}

// A bank goes back whole to where it was sent, as `send --to` takes it.
void undo_bank(command_context& c, const parsed_arguments& a, write_journal& j, const journal_entry& e) {
  const bank_kind* kind = find_bank_kind(e.place);
  const std::optional<bank_image> was = e.was ? read_bank_image(*e.was) : std::nullopt;
  if (kind == nullptr || !was || !is_target_of(*was, *kind)) {
    fail_file(j.path(), "entry " + std::to_string(e.id) + " names no bank of the K1");
  }
  k1_station station(c, link_choice_of(a));
  const std::vector<uint8_t> now = fetch_bank_file(c, station, *kind, e.place, c.progress_shown);
  if (!same_records(now, e.written)) refuse_changed(e, a.has("--force"));
  const bank_send send{
      .target = kind, .progress_shown = c.progress_shown, .name = e.place, .what = "undo of " + std::to_string(e.id)};
  const bank_sent sent = send_bank_journaled(c, station, j, *was, send, now, e.id);
  j.mark_undone(e.id);
  c.out.write(e.place + ": put back: " + sent.answer + "\n");
}

// The journal's commands name files by their absolute paths, and each
// change they make writes a K1 file or puts back what was there before
// one: an entry with neither side a K1 file did not come from them.
bool made_by_a_command(const journal_entry& e) {
  return std::filesystem::path(e.place).is_absolute() && without_control_bytes(e.place) == e.place &&
         (holds_k1_data(e.written) || (e.was && holds_k1_data(*e.was)));
}

// A file changed since is put back only with --force, and even then only
// over K1 data, or where no file is only as K1 data: a catalogue handed
// over cannot make undo clobber or plant any other file.
void check_changed_file(const journal_entry& e, const std::optional<std::vector<uint8_t>>& now, bool force) {
  if (now.value_or(std::vector<uint8_t>{}) == e.written) return;
  refuse_changed(e, force);
  if (now && !holds_k1_data(*now)) fail_file(e.place, "holds no K1 bank or dump; nothing put back");
  if (!now && e.was && !holds_k1_data(*e.was)) {
    fail_file(e.place,
              "gone since entry " + std::to_string(e.id) + ", and what was there is no K1 file; nothing put back");
  }
}

// An empty `written` is a file removed: no bank or .syx file is empty. A
// change of several files (a swap) is put back whole, whichever of its
// entries is named, every file checked before any is touched.
void undo_files(command_context& c, const parsed_arguments& a, write_journal& j, const journal_entry& named) {
  std::vector<journal_entry> change = j.entries().entries_of_change(named);
  std::erase_if(change, [](const journal_entry& e) { return e.state == journal_state::undone; });
  // No command changes more than the two files of a swap at once.
  if (change.size() > 2) {
    fail_file(j.path(), "entry " + std::to_string(named.id) + " names no change of a K1 file; nothing put back");
  }
  std::vector<std::string> places;
  for (const journal_entry& e : change) {
    if (e.target != journal_target::file || !made_by_a_command(e)) {
      fail_file(j.path(), "entry " + std::to_string(e.id) + " names no change of a K1 file; nothing put back");
    }
    places.push_back(e.place);
  }
  // Held from the look at the files to their change, as every edit holds them.
  const edit_locks held = lock_for_change(c, places);
  std::vector<file_change> changes;
  std::vector<journal_id> undone;
  std::string ids;
  for (const journal_entry& e : change) {
    check_changed_file(e, file_bytes_now(c.files, e.place), a.has("--force"));
    changes.push_back({e.place, e.was});
    undone.push_back(e.id);
    ids += (ids.empty() ? "" : " and ") + std::to_string(e.id);
  }
  change_files_journaled(
      c, j, changes, "undo of " + ids, [&] { make_file_changes(c.files, changes); }, undone);
  for (const journal_id id : undone) j.mark_undone(id);
  for (const journal_entry& e : change) {
    c.out.write(without_control_bytes(e.place) +
                (e.was ? ": put back\n" : ": removed, as before entry " + std::to_string(e.id) + "\n"));
  }
}

}  // namespace

int run_undo(command_context& c, const parsed_arguments& a) {
  if (a.has("--json") && !a.has("--list")) fail_usage("undo: --json goes with --list");
  if (a.has("--list") && !a.positionals.empty()) fail_usage("undo: --list takes no ID");
  write_journal j(c, a);
  if (a.has("--list")) {
    list_entries(c, j, a.has("--json"));
    return exit_status::success;
  }
  const journal_entry e = entry_to_undo(j, a);
  switch (e.target) {
    case journal_target::k1_slot: undo_slot(c, a, j, e); break;
    case journal_target::file: undo_files(c, a, j, e); break;
    case journal_target::k1_bank: undo_bank(c, a, j, e); break;
  }
  return exit_status::success;
}

}  // namespace k1
