// The DOS-style directory listing written to a text file. The filespec is
// only ever a name pattern: nothing in it is run or redirected.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/files/directory_scan.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_system.h"

namespace k1 {

namespace {

using files_detail::throw_dos;
using files_detail::throw_errno;

constexpr const char* line_end = "\r\n";
constexpr size_t name_column = 12;

std::string trim_blanks(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string right_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string left_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// One line per entry: control bytes would break the line or the screen.
std::string printable(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = '?';
  }
  return out;
}

// "PIANO    K1 " for a name that fits 8.3, the whole name otherwise.
std::string name_field(const std::string& raw) {
  const std::string name = printable(raw);
  const size_t dot = name.find('.');
  const bool fits_83 = name != "." && name != ".." && dot != 0 && name.find('.', dot == std::string::npos ? 0 : dot + 1) == std::string::npos &&
                       (dot == std::string::npos ? name.size() <= 8 : dot <= 8 && name.size() - dot - 1 <= 3);
  if (fits_83) {
    if (dot == std::string::npos) return left_aligned(name, name_column);
    return left_aligned(name.substr(0, dot), 8) + " " + left_aligned(name.substr(dot + 1), 3);
  }
  return name.size() >= name_column ? name + " " : left_aligned(name, name_column);
}

std::string date_and_time(int64_t modified) {
  const auto t = static_cast<std::time_t>(modified);
  std::tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return "00-00-00   0:00a";
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, hour,
                tm.tm_min, tm.tm_hour < 12 ? 'a' : 'p');
  return text;
}

std::string entry_line(const dir_entry& e) {
  const std::string size = e.is_directory ? std::string(" <DIR>    ") : " " + right_aligned(std::to_string(e.size), 9);
  return name_field(e.name) + size + " " + date_and_time(e.modified);
}

// The directory as the listing names it, in CP437.
std::string display_path(const std::filesystem::path& dir) {
  std::error_code ec;
  auto p = std::filesystem::absolute(dir, ec);
  if (ec) p = dir;
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return name_on_screen(text);
}

struct listing_target {
  std::filesystem::path dir;
  std::string pattern;
  bool impossible = false;  // a name no file can have
};

// Where a filespec points: a directory to list whole, or a directory and a
// name pattern. As on DOS, a name without an extension takes any.
listing_target target_of(const file_system& fs, const std::string& filespec) {
  const std::string typed = trim_blanks(filespec);
  if (typed.empty()) return {fs.current_directory(), "*"};
  if (typed.find('\0') != std::string::npos) return {fs.current_directory(), "*", true};
  const size_t slash = typed.rfind('/');
  const std::string name_part = slash == std::string::npos ? typed : typed.substr(slash + 1);
  if (!has_wildcard(name_part)) {
    const auto whole = fs.resolve(typed);
    if (name_part.empty() || files_detail::is_a_directory(whole)) return {whole, "*"};
  }
  listing_target t;
  t.dir = slash == std::string::npos ? fs.current_directory() : fs.resolve(slash == 0 ? std::string("/") : typed.substr(0, slash));
  t.pattern = name_part.find('.') == std::string::npos ? name_part + ".*" : name_part;
  return t;
}

std::string header(const std::filesystem::path& dir) {
  struct statvfs vfs {};
  unsigned long serial = 0;
  if (::statvfs(dir.c_str(), &vfs) == 0) serial = static_cast<unsigned long>(vfs.f_fsid) & 0xFFFFFFFFul;
  char serial_text[16];
  std::snprintf(serial_text, sizeof serial_text, "%04lX-%04lX", serial >> 16, serial & 0xFFFFul);
  std::string text;
  text += std::string(" Volume in drive C has no label") + line_end;
  text += std::string(" Volume Serial Number is ") + serial_text + line_end;
  text += " Directory of  " + display_path(dir) + line_end;
  text += line_end;
  return text;
}

std::string summary(const std::filesystem::path& dir, const std::vector<dir_entry>& entries) {
  uint64_t files = 0, bytes = 0;
  for (const auto& e : entries) {
    if (e.is_directory) continue;
    ++files;
    bytes += e.size;
  }
  struct statvfs vfs {};
  uint64_t free_bytes = 0;
  if (::statvfs(dir.c_str(), &vfs) == 0) free_bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
  return right_aligned(std::to_string(files), 9) + " File(s)" + right_aligned(std::to_string(bytes), 10) + " bytes" +
         line_end + std::string(17, ' ') + right_aligned(std::to_string(free_bytes), 10) + " bytes free" + line_end;
}

// The text of the listing. A filespec that matches nothing or names a
// missing or unreadable directory is reported in the listing, not thrown.
std::string listing_text(const file_system& fs, const std::string& filespec) {
  const listing_target t = target_of(fs, filespec);
  std::string text = header(t.dir);
  if (t.impossible) return text + "File Not Found" + line_end;

  std::vector<dir_entry> entries;
  const bool root = display_path(t.dir) == "/";
  const int err = files_detail::is_a_directory(t.dir)
                      ? files_detail::scan_directory(t.dir, t.pattern, {true, !root}, entries)
                      : ENOENT;
  if (err == ENOENT || err == ENOTDIR) return text + "Path Not Found" + line_end;
  if (err == EACCES || err == EPERM) return text + "Access Denied" + line_end;
  if (err != 0) throw_errno(err, "list", t.dir);
  if (entries.empty()) return text + "File Not Found" + line_end;
  for (const auto& e : entries) text += entry_line(e) + line_end;
  return text + summary(t.dir, entries);
}

void write_text(int fd, const std::string& text, const std::filesystem::path& path) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(errno, "write", path);
    if (n == 0) throw_errno(ENOSPC, "write", path);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void file_system::write_directory_listing(const std::string& filespec, const std::string& output_name) {
  files_detail::check_name(output_name);
  check_fault("list", cwd_ / name_on_disk(filespec));
  const auto out = cwd_ / name_on_disk(output_name);

  // An earlier file goes first, a link included, so nothing is written
  // through a link planted under the listing's name.
  struct stat st {};
  if (::lstat(out.c_str(), &st) == 0) {
    check_fault("remove", out);
    if (S_ISDIR(st.st_mode)) throw_dos(dos_errors::path_file_access_error, "remove", out);
    if (::unlink(out.c_str()) != 0) throw_errno(errno, "remove", out);
  }
  check_fault("create", out);
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(errno, "create", out);
  try {
    // Made after the file exists, so the listing shows its own entry as
    // DOS does; the program drops that line.
    const std::string text = listing_text(*this, filespec);
    check_fault("write", out);
    write_text(fd, text, out);
    if (::close(std::exchange(fd, -1)) != 0 && errno != EINTR) throw_errno(errno, "write", out);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(out.c_str());
    throw;
  }
}

}  // namespace k1
