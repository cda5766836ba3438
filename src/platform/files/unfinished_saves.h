#pragma once
// The temporary files of saves in progress, kept process-wide so that a
// handler for a fatal signal can remove them: it cannot unwind the stack,
// so the save's own clean-up would never run.
#include <filesystem>

namespace k1 {

// Notes a temporary file; returns a slot for forget_unfinished_save, or -1
// when all slots are taken (the save then relies on its own clean-up).
int note_unfinished_save(const std::filesystem::path& temp_path) noexcept;
void forget_unfinished_save(int slot) noexcept;

// Removes every noted temporary file. Async-signal-safe: only unlink(2)
// on paths stored in fixed buffers. A crash handler calls it before it
// re-raises the signal.
void remove_unfinished_saves() noexcept;

}  // namespace k1

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k1 {

// How old an unlocked temporary file must be before a later save takes it
// for abandoned. A save under way holds an exclusive flock on its file;
// where the file system keeps no locks, a save still finishes well inside
// this time.
constexpr int abandoned_save_age_seconds = 60;

// The name of a save's temporary file beside `target_name`: hidden, and
// never matched by "*.k1" or any other extension pattern a user types.
// It carries the time it was made (seconds since the epoch): a second name
// for an old bank, kept while a change of two files is under way, would
// otherwise look as old as that bank.
std::string unfinished_save_name(const std::string& target_name, int64_t made, std::string_view random_part);
// True for a name unfinished_save_name makes, or an earlier version of the
// program made (without the time); searches and listings skip them.
bool is_unfinished_save_name(std::string_view name);
// True for such a name of a save of `target_name` exactly (not another
// spelling of it).
bool is_unfinished_save_of(std::string_view name, const std::string& target_name);
// The time such a name carries; nothing for the older form or another name.
std::optional<int64_t> unfinished_save_made(std::string_view name);

// The lock file beside `target_name` that every change of it holds, and
// the record a change of two files leaves beside each while it renames.
// Both are hidden like the temporary files; the lock file is never removed.
std::string edit_lock_name(const std::string& target_name);
std::string change_record_name(const std::string& target_name);
std::filesystem::path edit_lock_path(const std::filesystem::path& target);
// Any of the program's own hidden files beside a bank: the searches, the
// listings and the walk of `library add --recursive` pass them over.
bool is_hidden_save_file_name(std::string_view name);

// Removes the temporary files in `dir` that saves of `target_name` left
// when they were killed outright (SIGKILL, a power cut): those whose lock
// is free at once and that are older than abandoned_save_age_seconds, by
// the time in their names (the modification time for the older form). A
// link, a directory or another user's file of such a name stays, and so
// does every one while a change record lies beside the target. Failing
// to remove one is no reason to fail the save: nothing is reported.
void remove_abandoned_saves(const std::filesystem::path& dir, const std::string& target_name) noexcept;

}  // namespace k1
