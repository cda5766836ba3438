#include "cli/command_files.h"

#include <filesystem>
#include <system_error>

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

// The name as typed with the parts that differ only in case as they are
// on disk ("backI.K1" for "backi.K1"); empty when there is no such file.
std::string name_in_other_case(const file_system& files, const std::string& name) {
  const std::filesystem::path exact = files.resolve(file_as_given(name));
  const std::filesystem::path found = files.resolve_ignoring_case(file_as_given(name));
  std::error_code ec;
  if (found == exact || !std::filesystem::exists(found, ec)) return {};
  const bool absolute = !name.empty() && name.front() == '/';
  return absolute ? found.string() : found.lexically_relative(files.current_directory()).string();
}

[[noreturn]] void fail_opening(const file_system& files, const std::string& name, int number) {
  if (number == dos_errors::file_not_found || number == dos_errors::path_not_found) {
    const std::string other = name_in_other_case(files, name);
    if (!other.empty()) fail_file(name, "no such file (there is " + other + ")");
  }
  fail_file(name, dos_error_text(number));
}

bank_image bank_of(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::optional<bank_image> image = read_bank_image(bytes);
  if (!image) fail_file(name, "not a K1 bank file");
  return std::move(*image);
}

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
    fail_opening(files, name, e.number());
  }
}

std::vector<uint8_t> read_bank_file_bytes(file_system& files, const std::string& name) {
  return read_whole_file(files, name, longest_bank_file);
}

std::vector<uint8_t> read_syx_file(file_system& files, const std::string& name) {
  return read_whole_file(files, name, longest_syx_file);
}

bank_image read_bank_file(file_system& files, const std::string& name) {
  return bank_of(name, read_bank_file_bytes(files, name));
}

void check_new_file(const file_system& files, const std::string& name, bool force) {
  check_name(name);
  if (!force && files.exists(file_as_given(name))) fail_file(name, "exists (--force replaces it)");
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

std::vector<uint8_t> read_input_bytes(command_context& c, const std::string& name, size_t limit) {
  if (!is_standard_stream(name)) return read_whole_file(c.files, name, limit);
  std::vector<uint8_t> bytes;
  if (c.in != nullptr && !c.in->read_up_to(limit, bytes)) fail_file(name, "standard input cannot be read");
  if (bytes.size() > limit) fail_file(name, "too long for a K1 file");
  return bytes;
}

bank_image read_bank_input(command_context& c, const std::string& name) {
  return bank_of(name, read_input_bytes(c, name, longest_bank_file));
}

void check_output(command_context& c, const std::string& name, bool force) {
  if (!is_standard_stream(name)) {
    check_new_file(c.files, name, force);
  } else if (c.output_is_terminal) {
    fail_usage(name + ": standard output is a terminal; redirect it to a file or a pipe");
  }
}

void write_output(command_context& c, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (is_standard_stream(name)) {
    c.out.write_bytes(bytes);
  } else {
    save_file(c.files, name, bytes);
  }
}

}  // namespace k1
