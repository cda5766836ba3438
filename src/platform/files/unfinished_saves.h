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
std::string unfinished_save_name(const std::string& target_name, std::string_view random_part);
// True for a name unfinished_save_name makes; searches and listings skip them.
bool is_unfinished_save_name(std::string_view name);

// Removes the temporary files in `dir` that saves of `target_name` left
// when they were killed outright (SIGKILL, a power cut): those whose lock
// is free at once and that are older than abandoned_save_age_seconds. A
// link, a directory or another user's file of such a name stays. Failing
// to remove one is no reason to fail the save: nothing is reported.
void remove_abandoned_saves(const std::filesystem::path& dir, const std::string& target_name) noexcept;

}  // namespace k1
