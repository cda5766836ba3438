// A change of two files cut short (a kill, a power cut between its two
// renames) is finished or undone by whoever opens either file next, from
// the records it left beside both. The records are untrusted: nothing but
// the two banks they name and those banks' own hidden files beside them
// is ever renamed or removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files/change_record.h"
#include "platform/files/file_system.h"
#include "platform/files/unfinished_saves.h"

namespace k1 {
namespace {

struct fd_closer {
  int fd;
  ~fd_closer() {
    if (fd >= 0) ::close(fd);
  }
};

int open_plain(const std::filesystem::path& p) {
  int fd;
  do fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The regular file's text, at most `limit` bytes; nothing when it is none.
std::optional<std::string> read_small(const std::filesystem::path& p, size_t limit) {
  const fd_closer f{open_plain(p)};
  struct stat st {};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit) return std::nullopt;
  std::string text(size_t(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(f.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += size_t(n);
  }
  return text;
}

// The file holds exactly `size` bytes hashing to `hash`.
bool holds(const std::filesystem::path& p, uint64_t size, uint64_t hash) {
  const fd_closer f{open_plain(p)};
  struct stat st {};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size) return false;
  std::array<uint8_t, 65536> buffer{};
  uint64_t h = content_hash({});
  uint64_t seen = 0;
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    h = content_hash(std::span(buffer.data(), size_t(n)), h);
    seen += uint64_t(n);
  }
  return seen == size && h == hash;
}

// One of the program's own hidden files: a regular file of the user's,
// not a link, that no save under way holds.
bool is_own_idle_file(const std::filesystem::path& p) {
  const fd_closer f{open_plain(p)};
  struct stat st {};
  struct stat named {};
  return f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         ::flock(f.fd, LOCK_SH | LOCK_NB) == 0 && ::lstat(p.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
         named.st_dev == st.st_dev;
}

void remove_own(const std::filesystem::path& p) {
  if (is_own_idle_file(p)) ::unlink(p.c_str());
}

void sync_directory_of(const std::filesystem::path& p) {
  const int fd = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct bank_state {
  std::filesystem::path staged;
  std::filesystem::path old;  // empty: none recorded
  bool staged_whole = false;  // the new contents still wait beside the bank
  bool holds_new = false;     // the bank has been replaced
  bool old_kept = false;
};

bank_state state_of(const change_bank& b) {
  bank_state s;
  const std::filesystem::path dir = b.target.parent_path();
  s.staged = dir / b.staged;
  if (!b.old.empty()) s.old = dir / b.old;
  s.staged_whole = is_own_idle_file(s.staged) && holds(s.staged, b.size, b.hash);
  s.holds_new = holds(b.target, b.size, b.hash);
  s.old_kept = !s.old.empty() && is_own_idle_file(s.old);
  return s;
}

enum class outcome { finished, undone, stuck };

outcome settle(const change_record& r, const std::string& text) {
  std::array<bank_state, 2> s{state_of(r.banks[0]), state_of(r.banks[1])};
  // Both records are written and synced before the first rename: with one
  // missing, neither bank was touched (or both were, and only the clean-up
  // was cut short).
  bool both_records = true;
  for (const change_bank& b : r.banks)
    both_records = both_records && read_small(change_record_path(b.target), longest_change_record) == text;

  outcome result = outcome::undone;
  if (!both_records) {
    if (s[0].holds_new && s[1].holds_new && !s[0].staged_whole && !s[1].staged_whole) result = outcome::finished;
  } else if (s[0].staged_whole && s[1].staged_whole) {
    for (size_t i = 0; i < 2; ++i) {
      if (::rename(s[i].staged.c_str(), r.banks[i].target.c_str()) != 0) return outcome::stuck;
    }
    result = outcome::finished;
  } else if (s[0].holds_new && s[1].holds_new && !s[0].staged_whole && !s[1].staged_whole) {
    result = outcome::finished;
  } else {
    // The banks already replaced get their old contents back.
    for (size_t i = 0; i < 2; ++i) {
      const bool replaced = s[i].holds_new && !s[i].staged_whole;
      if (replaced && !s[i].old_kept && !s[i].old.empty()) return outcome::stuck;
    }
    for (size_t i = 0; i < 2; ++i) {
      if (!s[i].holds_new || s[i].staged_whole) continue;
      if (s[i].old.empty()) {
        ::unlink(r.banks[i].target.c_str());  // it was not there before the change
      } else if (::rename(s[i].old.c_str(), r.banks[i].target.c_str()) != 0) {
        return outcome::stuck;
      }
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    remove_own(s[i].staged);
    if (!s[i].old.empty()) remove_own(s[i].old);
    sync_directory_of(r.banks[i].target);
  }
  // The records go last: cut short before this, the next opener settles
  // the same change again and comes to the same files.
  for (const change_bank& b : r.banks) {
    const std::filesystem::path record = change_record_path(b.target);
    if (read_small(record, longest_change_record) == text && is_own_idle_file(record)) ::unlink(record.c_str());
    sync_directory_of(b.target);
  }
  return result;
}

}  // namespace

bool file_system::settle_unfinished_change(const std::filesystem::path& target) {
  const std::filesystem::path record_file = change_record_path(target);
  struct stat st {};
  if (::lstat(record_file.c_str(), &st) != 0) return true;
  const std::optional<std::string> text = read_small(record_file, longest_change_record);
  const std::optional<change_record> r = text ? parse_change_record(*text) : std::nullopt;
  if (!r || (change_record_path(r->banks[0].target) != record_file &&
             change_record_path(r->banks[1].target) != record_file)) {
    notify(record_file.string() + ": not a change record of this program; left as it is");
    return true;
  }
  edit_locks extra;
  extra.files_ = this;
  for (const change_bank& b : r->banks) {
    const std::filesystem::path lock_file = edit_lock_path(b.target);
    if (holds_lock(lock_file)) continue;
    if (!take_lock(lock_file)) return false;
    if (holds_lock(lock_file)) extra.held_.push_back(lock_file);
  }
  std::error_code no_directory;
  const std::filesystem::path here = std::filesystem::canonical(cwd_, no_directory);
  const auto shown = [&](const std::filesystem::path& p) {
    const std::filesystem::path relative = p.lexically_relative(no_directory ? cwd_ : here);
    return relative.empty() || *relative.begin() == ".." ? p.string() : relative.string();
  };
  const std::string both = shown(r->banks[0].target) + " and " + shown(r->banks[1].target);
  switch (settle(*r, *text)) {
    case outcome::finished: notify(both + ": a change cut short was finished"); break;
    case outcome::undone: notify(both + ": a change cut short was undone; both are as they were"); break;
    case outcome::stuck:
      if (stuck_reported_ != record_file) notify(both + ": a change cut short could not be finished or undone");
      stuck_reported_ = record_file;
      return false;
  }
  return true;
}

void file_system::settle_before_reading(const std::filesystem::path& path) {
  const std::filesystem::path target = edit_target(path);
  struct stat st {};
  if (::lstat(change_record_path(target).c_str(), &st) != 0) return;
  // Under way in another process when its locks are held: read as it is.
  settle_unfinished_change(target);
}

}  // namespace k1
