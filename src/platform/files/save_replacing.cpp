// Saving whole files so that a failure part-way never costs the old ones.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/files/change_record.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_system.h"
#include "platform/files/link_chain.h"
#include "platform/files/staged_save.h"
#include "platform/files/unfinished_saves.h"

namespace k1 {

namespace {

using files_detail::throw_dos;
using files_detail::throw_errno;

// Seconds since the epoch, as the hidden files' names carry it.
int64_t seconds_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec);
}

std::string random_letters() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::string out;
  for (int i = 0; i < 6; ++i) out += letters[source() % (sizeof(letters) - 1)];
  return out;
}

// Creates the temporary file beside `target` and locks it, so that a later
// save never takes it for one abandoned while this one writes; returns its
// descriptor. The lock is not waited for: a file just made is locked only
// by another process peeking at it, and its holder keeps removers off too.
int create_temp_beside(const std::filesystem::path& target, std::filesystem::path& temp) {
  const auto dir = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir / unfinished_save_name(target.filename().string(), seconds_now(), random_letters());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno == EINTR || errno == EEXIST) continue;
    throw_errno(errno, "save", target);
  }
  throw_errno(EEXIST, "save", target);
}

void write_all(int fd, const std::vector<uint8_t>& bytes, const std::filesystem::path& target) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(errno, "save", target);
    if (n == 0) throw_errno(ENOSPC, "save", target);
    done += static_cast<size_t>(n);
  }
}

// Links followed at most, as the system itself follows them.
constexpr int longest_link_chain = 40;

// Owned by the user or by root: a link anyone else planted could send
// the user's bank anywhere the user may write.
bool is_trusted_link(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

void sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename is done; a failure here loses nothing we could keep
  ::close(fd);
}

// Signals wait while the renames of a commit are made, so that no ending
// leaves some files replaced and others not; a pending one arrives after.
class signals_held {
 public:
  signals_held() {
    sigset_t all;
    sigfillset(&all);
    held_ = ::pthread_sigmask(SIG_BLOCK, &all, &previous_) == 0;
  }
  ~signals_held() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

// A file system that keeps no hard links: the old contents cannot be
// kept aside, and the save goes on as single saves would.
bool links_not_kept(int err) { return err == EPERM || err == EOPNOTSUPP || err == EMLINK; }

}  // namespace

namespace files_detail {

save_target follow_links(const std::filesystem::path& named) {
  save_target t;
  t.path = named;
  for (int hops = 0;; ++hops) {
    if (::lstat(t.path.c_str(), &t.st) != 0) {
      if (errno != ENOENT) throw_errno(errno, "save", t.path);
      if (!files_detail::is_a_directory(t.path.parent_path())) {
        throw_dos(dos_errors::path_not_found, "save", t.path);
      }
      return t;
    }
    if (!S_ISLNK(t.st.st_mode)) {
      if (!S_ISREG(t.st.st_mode)) throw_dos(dos_errors::path_file_access_error, "save", t.path);
      t.exists = true;
      return t;
    }
    if (!is_trusted_link(t.st)) throw_dos(dos_errors::permission_denied, "save", t.path);
    if (hops == longest_link_chain) throw_dos(dos_errors::path_file_access_error, "save", named);
    std::error_code ec;
    const std::filesystem::path points_to = std::filesystem::read_symlink(t.path, ec);
    if (ec) throw_errno(ec.value(), "save", t.path);
    t.path = points_to.is_absolute() ? points_to : t.path.parent_path() / points_to;
  }
}

std::filesystem::path in_real_directory(const std::filesystem::path& p) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::canonical(p.parent_path(), ec);
  return ec ? p.lexically_normal() : dir / p.filename();
}

}  // namespace files_detail

staged_save::staged_save(file_system& files) : files_(files) {}

staged_save::~staged_save() {
  if (committed_) return;
  for (entry& e : entries_) abandon(e);
}

void staged_save::abandon(entry& e) noexcept {
  // Gone before its lock is let go, so no remover ever sees it unlocked.
  if (!e.temp.empty()) ::unlink(e.temp.c_str());
  if (e.lock_fd >= 0) ::close(e.lock_fd);
  e.lock_fd = -1;
  forget_unfinished_save(e.slot);
  e.slot = -1;
  e.temp.clear();
}

void staged_save::prepare(const file_name& name, const std::vector<uint8_t>& bytes) {
  if (committed_) throw std::logic_error("a staged save prepared after its commit");
  files_detail::check_name(name.on_disk());
  const files_detail::save_target end = files_detail::follow_links(files_.resolve(name));
  const auto& target = end.path;
  const struct stat& old = end.st;
  // A file marked read-only is not replaced behind the user's back.
  if (end.exists && (old.st_mode & S_IWUSR) == 0) throw_dos(dos_errors::permission_denied, "save", target);

  files_.settle_before_reading(target);
  remove_abandoned_saves(target.parent_path(), target.filename().string());
  files_.check_fault("create", target);
  entry e;
  e.target = target;
  e.existed = end.exists;
  e.size = bytes.size();
  e.hash = content_hash(bytes);
  int fd = create_temp_beside(target, e.temp);
  e.slot = note_unfinished_save(e.temp);
  try {
    if (end.exists) ::fchmod(fd, old.st_mode & 07777);
    files_.check_fault("write", target);
    write_all(fd, bytes, target);
    if (::fsync(fd) != 0 && errno != EINVAL) throw_errno(errno, "save", target);
    // Holds the lock from the close that reports the write to the rename:
    // a lock lasts while any descriptor of the open file does.
    e.lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int closing = std::exchange(fd, -1);
    if (::close(closing) != 0 && errno != EINTR) throw_errno(errno, "save", target);
  } catch (...) {
    if (fd >= 0) {
      ::unlink(e.temp.c_str());
      ::close(fd);
      e.temp.clear();
    }
    abandon(e);
    throw;
  }
  entries_.push_back(std::move(e));
}

// Before the first rename of a save of several files: a second name for
// each old file, locked so that no save elsewhere takes it for abandoned.
void staged_save::link_old_contents() {
  for (entry& e : entries_) {
    if (!e.existed) continue;
    const int injected = files_.injected_fault("link", e.target);
    for (int attempt = 0;; ++attempt) {
      e.backup =
          e.target.parent_path() / unfinished_save_name(e.target.filename().string(), seconds_now(), random_letters());
      if (injected == 0 && ::link(e.target.c_str(), e.backup.c_str()) == 0) break;
      const int err = injected != 0 ? injected : errno;
      e.backup.clear();
      if (links_not_kept(err)) break;
      if ((err == EEXIST || err == EINTR) && attempt < 100) continue;
      throw_errno(err, "save", e.target);
    }
    if (e.backup.empty()) continue;
    e.backup_fd = ::open(e.backup.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (e.backup_fd >= 0) ::flock(e.backup_fd, LOCK_EX | LOCK_NB);
  }
}

void staged_save::drop_backups() noexcept {
  for (entry& e : entries_) {
    if (!e.backup.empty()) ::unlink(e.backup.c_str());
    if (e.backup_fd >= 0) ::close(e.backup_fd);
    e.backup.clear();
    e.backup_fd = -1;
  }
}

// The files renamed so far get their old contents back (a file that was
// not there before goes again).
void staged_save::roll_back() noexcept {
  for (entry& e : entries_) {
    if (!e.renamed) continue;
    if (!e.existed) {
      ::unlink(e.target.c_str());
    } else if (!e.backup.empty() && ::rename(e.backup.c_str(), e.target.c_str()) == 0) {
      e.backup.clear();
    }
    e.renamed = false;
  }
}

// Writes the record of this change beside each of its files, whole and
// synced, before the first rename: whoever opens either file after a kill
// finishes the change or undoes it from them.
void staged_save::write_change_records() {
  change_record r;
  r.made = seconds_now();
  for (size_t i = 0; i < 2; ++i) {
    const entry& e = entries_[i];
    r.banks[i] = {files_detail::in_real_directory(e.target), e.temp.filename().string(), e.size, e.hash,
                  e.backup.filename().string()};
  }
  const std::string text = format_change_record(r);
  if (!parse_change_record(text)) {
    // A name the record cannot carry (a line feed in it, two names of one record).
    throw_dos(dos_errors::path_file_access_error, "save", entries_[0].target);
  }
  for (entry& e : entries_) {
    files_.check_fault("record", e.target);
    std::filesystem::path temp;
    const int fd = create_temp_beside(e.target, temp);
    e.record_temp = temp;
    try {
      write_all(fd, std::vector<uint8_t>(text.begin(), text.end()), e.target);
      if (::fsync(fd) != 0 && errno != EINVAL) throw_errno(errno, "save", e.target);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    const std::filesystem::path record = change_record_path(e.target);
    if (::rename(temp.c_str(), record.c_str()) != 0) throw_errno(errno, "save", e.target);
    e.record_temp.clear();
    e.record = record;
  }
  for (const entry& e : entries_) sync_directory(e.target.parent_path());
}

// After the last rename, or when the change is given up before it.
void staged_save::drop_change_records() noexcept {
  for (entry& e : entries_) {
    if (!e.record_temp.empty()) ::unlink(e.record_temp.c_str());
    e.record_temp.clear();
  }
  for (entry& e : entries_) {
    if (e.record.empty()) continue;
    // A record left (here by an injected fault) is cleared by the next opener.
    if (files_.injected_fault("forget", e.target) == 0) ::unlink(e.record.c_str());
    e.record.clear();
  }
}

void staged_save::commit() {
  if (committed_) throw std::logic_error("a staged save committed twice");
  const signals_held held;
  try {
    if (entries_.size() > 2) throw std::logic_error("a staged save of more than two files");
    if (entries_.size() == 2) {
      link_old_contents();
      // Without a second name for an old file nothing could be undone: the
      // save goes on as single saves would.
      const bool kept =
          std::all_of(entries_.begin(), entries_.end(), [](const entry& e) { return !e.existed || !e.backup.empty(); });
      if (kept) write_change_records();
    }
    for (entry& e : entries_) {
      files_.check_fault("rename", e.target);
      if (::rename(e.temp.c_str(), e.target.c_str()) != 0) throw_errno(errno, "save", e.target);
      e.renamed = true;
      e.temp.clear();
      abandon(e);
    }
  } catch (...) {
    roll_back();
    drop_change_records();
    drop_backups();
    for (entry& e : entries_) abandon(e);
    throw;
  }
  committed_ = true;
  for (const entry& e : entries_) sync_directory(e.target.parent_path());
  drop_change_records();
  drop_backups();
  std::vector<std::filesystem::path> synced;
  for (const entry& e : entries_) {
    const std::filesystem::path dir = e.target.parent_path();
    if (std::find(synced.begin(), synced.end(), dir) != synced.end()) continue;
    sync_directory(dir);
    synced.push_back(dir);
  }
}

void file_system::save_replacing(const file_name& name, const std::vector<uint8_t>& bytes) {
  staged_save save(*this);
  save.prepare(name, bytes);
  save.commit();
}

void file_system::remove(const file_name& name) {
  files_detail::check_name(name.on_disk());
  const auto path = resolve(name);
  check_fault("remove", path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw_dos(dos_errors::path_file_access_error, "remove", path);
  }
  if (::unlink(path.c_str()) != 0) throw_errno(errno, "remove", path);
}

}  // namespace k1
