// The DOS-style directory listing written to a text file. The filespec is
// only ever a name pattern: nothing in it is run or redirected.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/files/bounded_selection.h"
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
  const bool fits_83 = name != "." && name != ".." && dot != 0 &&
                       name.find('.', dot == std::string::npos ? 0 : dot + 1) == std::string::npos &&
                       (dot == std::string::npos ? name.size() <= 8 : dot <= 8 && name.size() - dot - 1 <= 3);
  if (fits_83) {
    if (dot == std::string::npos) return left_aligned(name, name_column);
    return left_aligned(name.substr(0, dot), 8) + " " + left_aligned(name.substr(dot + 1), 3);
  }
  return name.size() >= name_column ? name + " " : left_aligned(name, name_column);
}

std::string date_and_time(int64_t modified) {
  const auto t = static_cast<std::time_t>(modified);
  std::tm tm{};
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
  t.dir = slash == std::string::npos ? fs.current_directory()
                                     : fs.resolve(slash == 0 ? std::string("/") : typed.substr(0, slash));
  t.pattern = name_part.find('.') == std::string::npos ? name_part + ".*" : name_part;
  return t;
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

// The listing file's text, in chunks rather than all at once.
class listing_writer {
 public:
  listing_writer(int fd, const std::filesystem::path& path) : fd_(fd), path_(path) {}
  void line(const std::string& text) {
    buffer_ += text;
    buffer_ += line_end;
    if (buffer_.size() >= chunk) flush();
  }
  void flush() {
    write_text(fd_, buffer_, path_);
    buffer_.clear();
  }

 private:
  static constexpr size_t chunk = 64 * 1024;
  int fd_;
  const std::filesystem::path& path_;
  std::string buffer_;
};

void write_header(listing_writer& out, const std::filesystem::path& dir) {
  struct statvfs vfs {};
  unsigned long serial = 0;
  if (::statvfs(dir.c_str(), &vfs) == 0) serial = static_cast<unsigned long>(vfs.f_fsid) & 0xFFFFFFFFul;
  char serial_text[16];
  std::snprintf(serial_text, sizeof serial_text, "%04lX-%04lX", serial >> 16, serial & 0xFFFFul);
  out.line(" Volume in drive C has no label");
  out.line(std::string(" Volume Serial Number is ") + serial_text);
  out.line(" Directory of  " + display_path(dir));
  out.line("");
}

// An entry that may make one of the listing's lines. Its line begins with
// its name field, known from the directory; the size, date and time after
// it are read from the file only when the line is written, or when the
// name fields leave the order of two lines open.
struct listed_entry {
  std::string key;
  mutable dir_entry entry;
  mutable std::optional<std::string> line;
  mutable bool gone = false;  // the file went away before it was looked at

  const std::string& whole_line(const files_detail::directory_reader& reader) const {
    if (!line) {
      gone = !reader.fill_details(entry);
      line = gone ? key : entry_line(entry);
    }
    return *line;
  }
};

// Byte order of the lines the entries make. Two name fields that differ
// before either ends decide it alone; where one is the other's beginning,
// the rest of the lines does.
struct line_order {
  const files_detail::directory_reader* reader;
  bool operator()(const listed_entry& a, const listed_entry& b) const {
    const size_t common = std::min(a.key.size(), b.key.size());
    const int c = a.key.compare(0, common, b.key, 0, common);
    if (c != 0) return c < 0;
    return a.whole_line(*reader) < b.whole_line(*reader);
  }
};

struct listing_totals {
  uint64_t files = 0;
  uint64_t bytes = 0;
  size_t left_out = 0;
};

bool is_uncounted(const std::string& key, const listing_limit& limit) {
  return std::any_of(limit.uncounted_prefixes.begin(), limit.uncounted_prefixes.end(),
                     [&](const std::string& prefix) { return key.starts_with(prefix); });
}

// Writes the entries' lines: the uncounted ones as they come, then the
// kept ones in byte order. False when nothing matched.
bool write_entries(listing_writer& out, files_detail::directory_reader& reader, const std::filesystem::path& dir,
                   const listing_limit& limit, listing_totals& totals) {
  bounded_selection<listed_entry, line_order> kept(limit.most_lines, line_order{&reader});
  bool matched = false;
  dir_entry e;
  int err = 0;
  while (reader.next(e, err)) {
    matched = true;
    std::string key = name_field(e.name);
    // "." and "..", and what the reader drops, stand apart from the order.
    if (e.name == "." || e.name == ".." || is_uncounted(key, limit)) {
      if (!reader.fill_details(e)) continue;
      out.line(entry_line(e));
      if (!e.is_directory) {
        ++totals.files;
        totals.bytes += e.size;
      }
      continue;
    }
    if (!e.is_directory) ++totals.files;
    kept.offer(listed_entry{std::move(key), std::move(e), std::nullopt, false});
  }
  if (err != 0) throw_errno(err, "list", dir);
  totals.left_out = kept.left_out();
  for (const listed_entry& l : kept.take_sorted()) {
    const std::string& line = l.whole_line(reader);
    if (l.gone) {
      if (!l.entry.is_directory) --totals.files;
      continue;
    }
    out.line(line);
    if (!l.entry.is_directory) totals.bytes += l.entry.size;
  }
  return matched;
}

// The number of files, and their bytes unless lines were left out: those
// files were never looked at.
void write_summary(listing_writer& out, const std::filesystem::path& dir, const listing_totals& totals) {
  std::string files = right_aligned(std::to_string(totals.files), 9) + " File(s)";
  // A blank before the total however many digits it has: a gigabyte of
  // files fills the ten columns DOS gave it.
  if (totals.left_out == 0) files += " " + right_aligned(std::to_string(totals.bytes), 9) + " bytes";
  out.line(files);
  struct statvfs vfs {};
  uint64_t free_bytes = 0;
  if (::statvfs(dir.c_str(), &vfs) == 0) free_bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
  out.line(std::string(17, ' ') + right_aligned(std::to_string(free_bytes), 10) + " bytes free");
}

// The listing, written as the directory is read. A filespec that matches
// nothing or names a missing or unreadable directory is reported in the
// listing, not thrown. Returns the number of lines left out.
size_t write_listing(listing_writer& out, const file_system& fs, const std::string& filespec,
                     const listing_limit& limit) {
  const listing_target t = target_of(fs, filespec);
  write_header(out, t.dir);
  if (t.impossible) {
    out.line("File Not Found");
    return 0;
  }
  files_detail::directory_reader reader;
  const bool root = display_path(t.dir) == "/";
  const int err = files_detail::is_a_directory(t.dir) ? reader.open(t.dir, t.pattern, {true, !root}) : ENOENT;
  if (err == ENOENT || err == ENOTDIR) {
    out.line("Path Not Found");
    return 0;
  }
  if (err == EACCES || err == EPERM) {
    out.line("Access Denied");
    return 0;
  }
  if (err != 0) throw_errno(err, "list", t.dir);
  listing_totals totals;
  if (!write_entries(out, reader, t.dir, limit, totals)) {
    out.line("File Not Found");
    return 0;
  }
  write_summary(out, t.dir, totals);
  return totals.left_out;
}

}  // namespace

size_t file_system::write_directory_listing(const std::string& filespec, const std::string& output_name,
                                            const listing_limit& limit) {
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
    check_fault("write", out);
    listing_writer writer(fd, out);
    const size_t left_out = write_listing(writer, *this, filespec, limit);
    writer.flush();
    if (::close(std::exchange(fd, -1)) != 0 && errno != EINTR) throw_errno(errno, "write", out);
    return left_out;
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(out.c_str());
    throw;
  }
}

}  // namespace k1
