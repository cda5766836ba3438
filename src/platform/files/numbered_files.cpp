// Numbered files: the program's file 1, opened for reading, for
// byte-addressed access or as text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files/file_errors.h"
#include "platform/files/file_system.h"
#include "platform/files/open_file.h"

namespace k1 {

namespace {

using files_detail::throw_dos;
using files_detail::throw_errno;

// Both ends are valid: open_numbered turns away 0 and 256 but takes 1 and 255.
constexpr int lowest_file_number = 1;
constexpr int highest_file_number = 255;
// The size of one sequential read, not a limit on line length: read_line joins pieces when a line
// is longer.
constexpr size_t read_ahead = 64 * 1024;

// The failures after which open_numbered tries again read-only. Others, such as a missing file,
// would fail the same way twice.
bool refused_access(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Opens without blocking (a FIFO named like a bank file must not hang the
// program), then takes regular files only: a directory fails as on DOS.
int open_regular(const std::filesystem::path& path, int flags, int& err) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st {};
  // Asks the descriptor, not the path, so the answer is about the file really opened even if the
  // name is replaced meanwhile. Devices and FIFOs also end as EISDIR.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    err = EISDIR;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  err = 0;
  return fd;
}

}  // namespace

// The reference holds until close or close_all drops the entry, which destroys the open_file.
file_system::open_file& file_system::file(int number) {
  const auto it = files_.find(number);
  if (it == files_.end()) {
    throw dos_error(dos_errors::bad_file_name_or_number, "file #" + std::to_string(number) + " is not open");
  }
  return *it->second;
}

bool file_system::is_open(int number) const { return files_.count(number) != 0; }

void file_system::open_numbered(int number, const file_name& name, int mode) {
  if (number < lowest_file_number || number > highest_file_number) {
    throw dos_error(dos_errors::bad_file_name_or_number, "file #" + std::to_string(number) + " is not a file number");
  }
  if (is_open(number)) {
    throw dos_error(dos_errors::file_already_open, "file #" + std::to_string(number) + " is already open");
  }
  files_detail::check_name(name.on_disk());
  const auto path = resolve(name);
  const auto how = static_cast<file_mode>(mode);
  check_fault("open", path);
  settle_before_reading(path);
  int err = 0;
  bool writable = how == file_mode::binary;
  int fd = open_regular(path, writable ? O_RDWR : O_RDONLY, err);
  if (fd < 0 && writable && refused_access(err)) {
    // A read-only file still opens for byte access, as DOS opens it when
    // read/write is refused; writing to it then fails.
    writable = false;
    fd = open_regular(path, O_RDONLY, err);
  }
  if (fd < 0) throw_errno(err, "open", path);
  files_.emplace(number, std::make_unique<open_file>(fd, how, path, writable));
}

void file_system::open_input(int number, const file_name& name) {
  open_numbered(number, name, static_cast<int>(file_mode::input));
}
void file_system::open_binary(int number, const file_name& name) {
  open_numbered(number, name, static_cast<int>(file_mode::binary));
}
void file_system::open_text(int number, const file_name& name) {
  open_numbered(number, name, static_cast<int>(file_mode::text));
}

// Closing a number that is not open does nothing. The entry goes before the descriptor is closed,
// so the number is free again even when this throws.
void file_system::close(int number) {
  const auto it = files_.find(number);
  if (it == files_.end()) return;
  std::unique_ptr<open_file> f = std::move(it->second);
  files_.erase(it);
  // Leaves -1 behind so that the destructor does not close the same descriptor a second time.
  const int fd = std::exchange(f->fd, -1);
  // Only a file written through can lose data on close; report that.
  if (::close(fd) != 0 && f->writable && errno != EINTR) throw_errno(errno, "close", f->path);
}

// The destructors close the descriptors, so unlike close this reports no failure.
void file_system::close_all() { files_.clear(); }

uint64_t file_system::length(int number) {
  open_file& f = file(number);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw_errno(errno, "read", f.path);
  return static_cast<uint64_t>(st.st_size);
}

// Positions count from 1. With 10 bytes in the file, position 8 and count 5 give offset 7 and the
// last 3 bytes; position 11 gives an empty result, not an error. pread leaves the descriptor's own
// offset alone, so read_line is not disturbed.
std::vector<uint8_t> file_system::read_at(int number, uint64_t position, size_t count) {
  open_file& f = file(number);
  if (position < 1) throw_dos(dos_errors::bad_record_number, "read", f.path);
  check_fault("read", f.path);
  const uint64_t size = length(number);
  const uint64_t offset = position - 1;
  if (offset >= size || count == 0) return {};
  // The test above keeps size - offset from wrapping, and the smaller value keeps a huge count
  // from allocating more than the file holds.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(count, size - offset)));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(f.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(errno, "read", f.path);
    if (n == 0) break;  // shrunk meanwhile: only what is there
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// Writing beyond the end lengthens the file, and the gap reads as zeros. A failure part-way leaves
// the bytes already written in place.
void file_system::write_at(int number, uint64_t position, const std::vector<uint8_t>& bytes) {
  open_file& f = file(number);
  if (f.mode != file_mode::binary) throw_dos(dos_errors::bad_file_mode, "write", f.path);
  if (position < 1) throw_dos(dos_errors::bad_record_number, "write", f.path);
  if (!f.writable) throw_dos(dos_errors::permission_denied, "write", f.path);
  check_fault("write", f.path);
  const uint64_t offset = position - 1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(f.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(errno, "write", f.path);
    // Without this a write that makes no progress would loop forever.
    if (n == 0) throw_errno(ENOSPC, "write", f.path);
    done += static_cast<size_t>(n);
  }
}

// True when a byte waits in the read-ahead, reading more when it is empty.
bool file_system::fill_read_ahead(open_file& f) {
  if (f.buffer_pos < f.buffer.size()) return true;
  // Once a read has met the end it stays the end, even if the file grows later.
  if (f.reached_end) return false;
  check_fault("read", f.path);
  f.buffer.resize(read_ahead);
  f.buffer_pos = 0;
  ssize_t n;
  do n = ::read(f.fd, f.buffer.data(), f.buffer.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int err = errno;
    // The buffer was already resized to full length; left so, the next call would take that filler
    // for file data.
    f.buffer.clear();
    throw_errno(err, "read", f.path);
  }
  f.buffer.resize(static_cast<size_t>(n));
  if (n == 0) f.reached_end = true;
  return n > 0;
}

// "AB\r\nCD" gives "AB", then "CD", and a third call throws input_past_end.
std::string file_system::read_line(int number) {
  open_file& f = file(number);
  if (f.mode == file_mode::binary) throw_dos(dos_errors::bad_file_mode, "read", f.path);
  // Tested before the loop so that the end of the file throws, while an empty line returns an
  // empty string.
  if (!fill_read_ahead(f)) throw_dos(dos_errors::input_past_end, "read", f.path);
  std::string line;
  while (fill_read_ahead(f)) {
    const size_t lf = f.buffer.find('\n', f.buffer_pos);
    if (lf != std::string::npos) {
      line.append(f.buffer, f.buffer_pos, lf - f.buffer_pos);
      f.buffer_pos = lf + 1;
      // Looks at the joined line, so a CR that ended one read and an LF that began the next still
      // count as one line end.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line.append(f.buffer, f.buffer_pos, std::string::npos);
    f.buffer_pos = f.buffer.size();
  }
  // The last line needs no line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// For sequential modes this may read from the disk, and so may throw; the bytes stay buffered for
// read_line.
bool file_system::at_end(int number) {
  open_file& f = file(number);
  if (f.mode == file_mode::binary) {
    // Byte access has no reading position; the end is an empty file.
    return length(number) == 0;
  }
  return !fill_read_ahead(f);
}

}  // namespace k1
