#include "cli/file_journal.h"

#include <filesystem>
#include <system_error>

#include "cli/command_files.h"
#include "exchange/bank_layout.h"
#include "exchange/midi_file.h"
#include "exchange/one_patch_import.h"
#include "exchange/syx_scan.h"
#include "platform/files/dos_error.h"
#include "platform/files/staged_save.h"

namespace k1 {

std::string journal_place_of(const file_system& files, const std::string& name) {
  const std::filesystem::path path = files.resolve(file_as_given(name));
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return (error ? std::filesystem::absolute(path) : canonical).string();
}

std::optional<std::vector<uint8_t>> file_bytes_now(file_system& files, const std::string& name) {
  if (!files.exists(file_as_given(name))) return std::nullopt;
  return read_whole_file(files, name, longest_syx_file);
}

bool holds_k1_data(std::span<const uint8_t> bytes) {
  if (read_bank_image(bytes)) return true;
  const midi_file_sysex mid = read_midi_sysex(bytes);
  const std::span<const uint8_t> syx = mid.problem.empty() && !mid.messages.empty() ? mid.syx : bytes;
  if (!scan_syx(syx).blocks.empty()) return true;
  // Any one-patch dump makes a bank or a line saying what was found.
  const syx_import patches = bank_file_from_one_patch_dumps(syx);
  return !patches.bank_file.empty() || !patches.problem.empty();
}

std::unique_ptr<write_journal> file_change_journal(command_context& c, const parsed_arguments& a) {
  return write_journal::open_if_possible(c, a);
}

void make_file_change(file_system& files, const file_change& change) {
  if (change.bytes) {
    save_file(files, change.name, *change.bytes);
    return;
  }
  if (!files.exists(file_as_given(change.name))) return;
  try {
    files.remove(file_as_given(change.name));
  } catch (const dos_error& e) {
    fail_file(change.name, "not removed: " + dos_error_text(e.number()));
  }
}

void make_file_changes(file_system& files, const std::vector<file_change>& changes) {
  if (changes.size() == 1) {
    make_file_change(files, changes.front());
    return;
  }
  staged_save save(files);
  std::string saving;
  try {
    for (const file_change& change : changes) {
      if (!change.bytes) continue;
      saving = change.name;
      save.prepare(file_as_given(change.name), *change.bytes);
    }
    saving.clear();
    for (const file_change& change : changes) saving += (saving.empty() ? "" : " and ") + change.name;
    save.commit();
  } catch (const dos_error& e) {
    fail_file(saving, "not saved: " + dos_error_text(e.number()));
  }
  for (const file_change& change : changes) {
    if (!change.bytes) make_file_change(files, change);
  }
}

void change_files_journaled(command_context& c, write_journal& journal, const std::vector<file_change>& changes,
                            const std::string& what, const std::function<void()>& make_changes,
                            std::span<const journal_id> undoes) {
  std::vector<journal_id> entries;
  // A file whose old bytes cannot be read (not a regular file) is left to
  // the save, which refuses what it cannot replace; said only when it did.
  std::vector<std::string> unrecorded;
  if (journal.active()) {
    // The old bytes are read, recorded and replaced as one step: nothing
    // else may change the files in between.
    for (size_t i = 0; i < changes.size(); ++i) {
      const file_change& change = changes[i];
      std::optional<std::vector<uint8_t>> was;
      try {
        was = file_bytes_now(c.files, change.name);
      } catch (const command_failure& f) {
        unrecorded.push_back(change.name + ": not journaled: " + f.what());
        continue;
      }
      entries.push_back(
          journal.before_write({.made = "",
                                .target = journal_target::file,
                                .place = journal_place_of(c.files, change.name),
                                .what = what,
                                .written = change.bytes.value_or(std::vector<uint8_t>{}),
                                .was = was,
                                .state = journal_state::pending,
                                .undoes = i < undoes.size() ? std::optional(undoes[i]) : std::nullopt,
                                .change_of = entries.empty() ? std::nullopt : std::optional(entries.front())}));
    }
  }
  try {
    make_changes();
  } catch (...) {
    for (const journal_id id : entries) journal.settle(id, false);
    throw;
  }
  for (const journal_id id : entries) journal.settle(id, true);
  for (const std::string& line : unrecorded) write_failure(c, line);
  if (!journal.active() && !journal.why_inactive().empty()) {
    std::string names;
    for (const file_change& change : changes) names += (names.empty() ? "" : " and ") + change.name;
    write_failure(c, names + ": not journaled: " + journal.why_inactive());
  }
}

void journaled_save(command_context& c, const parsed_arguments& a, const std::string& name,
                    const std::vector<uint8_t>& bytes, const std::string& what) {
  const std::unique_ptr<write_journal> journal = file_change_journal(c, a);
  const file_change change{name, bytes};
  change_files_journaled(c, *journal, {change}, what, [&] { make_file_change(c.files, change); });
}

}  // namespace k1
