#include "cli/command_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/command.h"
#include "platform/files/dos_error.h"

namespace k1 {
namespace {

[[noreturn]] void fail_errno(const std::string& name, int err) {
  fail_file(name, dos_error_text(dos_error_for_errno(err)));
}

void check_name(const std::string& name) {
  if (name.empty()) fail_usage("a file name cannot be empty");
}

// Closes the descriptor however the read ends.
class input_descriptor {
 public:
  explicit input_descriptor(int fd) : fd_(fd) {}
  ~input_descriptor() { ::close(fd_); }
  input_descriptor(const input_descriptor&) = delete;
  input_descriptor& operator=(const input_descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::vector<uint8_t> read_whole_file(const file_system& files, const std::string& name, size_t limit) {
  check_name(name);
  // Not blocking: a FIFO named like a bank must not hang the command.
  const int fd = ::open(files.resolve(file_as_given(name)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail_errno(name, errno);
  const input_descriptor input(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail_errno(name, errno);
  if (S_ISDIR(st.st_mode)) fail_errno(name, EISDIR);
  if (!S_ISREG(st.st_mode)) fail_file(name, dos_error_text(dos_errors::path_file_access_error));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(input.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(name, errno);
    if (n == 0) return bytes;
    if (bytes.size() + size_t(n) > limit) fail_file(name, "too long for a K1 file");
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

bank_image read_bank_file(const file_system& files, const std::string& name) {
  std::optional<bank_image> image = read_bank_image(read_whole_file(files, name, longest_bank_file));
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

void save_file(file_system& files, const std::string& name, const std::vector<uint8_t>& bytes) {
  check_name(name);
  try {
    files.save_replacing(file_as_given(name), bytes);
  } catch (const dos_error& e) {
    fail_file(name, "not saved: " + dos_error_text(e.number()));
  }
}

}  // namespace k1
