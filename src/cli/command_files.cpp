#include "cli/command_files.h"

#include "cli/command.h"
#include "library/sqlite_database.h"
#include "platform/files/dos_error.h"

namespace k1 {
namespace {

void check_name(const std::string& name) {
  if (name.empty()) fail_usage("a file name cannot be empty");
}

// The number the files layer opens a command's input under.
constexpr int input_file_number = 1;

}  // namespace

std::vector<uint8_t> read_whole_file(file_system& files, const std::string& name, size_t limit) {
  check_name(name);
  // Through the files layer, as the screens open files: a FIFO, a device
  // or a directory named like a bank is refused without waiting on it.
  struct closer {
    file_system& files;
    ~closer() { files.close(input_file_number); }
  } close_at_end{files};
  try {
    files.open_input(input_file_number, file_as_given(name));
    const uint64_t length = files.length(input_file_number);
    if (length > limit) fail_file(name, "too long for a K1 file");
    return files.read_at(input_file_number, 1, size_t(length));
  } catch (const dos_error& e) {
    fail_file(name, dos_error_text(e.number()));
  }
}

std::vector<uint8_t> read_bank_file_bytes(file_system& files, const std::string& name) {
  return read_whole_file(files, name, longest_bank_file);
}

std::vector<uint8_t> read_syx_file(file_system& files, const std::string& name) {
  return read_whole_file(files, name, longest_syx_file);
}

bank_image read_bank_file(file_system& files, const std::string& name) {
  std::optional<bank_image> image = read_bank_image(read_bank_file_bytes(files, name));
  if (!image) fail_file(name, "not a K1 bank file");
  return std::move(*image);
}

void check_new_file(const file_system& files, const std::string& name, bool force) {
  check_name(name);
  if (force || !files.exists(file_as_given(name))) return;
  const std::string found = files.resolve(file_as_given(name)).filename().string();
  const std::string given = std::filesystem::path(name).filename().string();
  if (found == given) fail_file(name, "exists (--force replaces it)");
  fail_file(name, "exists as " + found + " (--force replaces it)");
}

edit_locks lock_for_change(command_context& c, const std::vector<std::string>& names) {
  std::vector<file_name> on_disk;
  for (const std::string& name : names) {
    check_name(name);
    on_disk.push_back(file_as_given(name));
  }
  lock_wait wait;
  if (c.time != nullptr && c.waits != nullptr) {
    wait.now = [&c] { return c.time->now(); };
    wait.sleep_for = [&c](double seconds) { c.waits->sleep_until(c.time->now() + seconds); };
  } else if (c.catalogue_wait != nullptr) {
    // A library command's run waits on one clock for every lock it meets.
    wait.limit_seconds = c.catalogue_wait->limit_seconds;
    wait.now = c.catalogue_wait->now;
    wait.sleep_for = c.catalogue_wait->sleep_for;
  }
  try {
    return c.files.lock_for_edit(on_disk, wait);
  } catch (const file_busy& busy) {
    fail_file(names.at(busy.index()), "busy: another command is changing it");
  } catch (const dos_error& e) {
    fail_file(names.front(), dos_error_text(e.number()));
  }
}

void save_file(file_system& files, const std::string& name, const std::vector<uint8_t>& bytes) {
  check_name(name);
  try {
    files.save_replacing(file_as_given(name), bytes);
  } catch (const dos_error& e) {
    fail_file(name, "not saved: " + dos_error_text(e.number()));
  }
}

}  // namespace k1
