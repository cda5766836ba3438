#pragma once
// File changes under the journal: every file a change replaces or makes
// is on record with its old bytes (nothing for a file that was not there)
// before the change is made, so that undo can put it back. Without a
// catalogue that can be written the change goes on all the same, with one
// line saying it is not journaled.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/write_journal.h"

namespace k1 {

struct file_change {
  std::string name;  // as given
  // The file's new contents; nothing: the file is removed.
  std::optional<std::vector<uint8_t>> bytes;
};

// Where a file is journaled: its absolute path, links resolved.
std::string journal_place_of(const file_system& files, const std::string& name);
// What the file holds now; nothing when there is no such file.
std::optional<std::vector<uint8_t>> file_bytes_now(file_system& files, const std::string& name);

// The file saved whole as `name`, its old bytes on record first.
void journaled_save(command_context& c, const parsed_arguments& a, const std::string& name,
                    const std::vector<uint8_t>& bytes, const std::string& what);

// Several files changed by `make_changes`, each on record first in
// `journal` (when active), all as one change that undo puts back whole;
// the i-th change undoes entry `undoes[i]` when given. A change that
// fails drops its entries: nothing was written. One made without the
// journal says so in a line, "FILE: not journaled: WHY". This is the one
// place a journaled file change is made.
void change_files_journaled(command_context& c, write_journal& journal, const std::vector<file_change>& changes,
                            const std::string& what, const std::function<void()>& make_changes,
                            std::span<const journal_id> undoes = {});

// The journal a file change is recorded in: the catalogue the options
// name when it can be written, else an inactive one.
std::unique_ptr<write_journal> file_change_journal(command_context& c, const parsed_arguments& a);

// Whether the bytes are a file the journaled commands write: a bank file,
// or a .syx or .mid file of K1 block or one-patch dumps. Undo writes and
// replaces nothing else, whatever a catalogue handed over may say.
bool holds_k1_data(std::span<const uint8_t> bytes);

// Saves or removes one file as a change says, failing with one line.
void make_file_change(file_system& files, const file_change& change);
// The same for the files of one change: those saved are saved together,
// all or none, as a swap saves its two.
void make_file_changes(file_system& files, const std::vector<file_change>& changes);

}  // namespace k1
