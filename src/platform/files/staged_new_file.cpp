#include "platform/files/staged_new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/files/unfinished_saves.h"

namespace k1 {
namespace {

constexpr std::string_view stage_marker = ".new-";
constexpr size_t random_length = 8;
constexpr std::string_view random_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int attempts = 100;
// As SQLite makes a database file, less the umask.
constexpr mode_t new_file_mode = 0644;

std::string stage_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(stage_marker);
}

std::string random_part() {
  std::random_device source;
  std::string out;
  for (size_t i = 0; i < random_length; ++i) out += random_letters[source() % random_letters.size()];
  return out;
}

bool is_random_part(std::string_view text) {
  return text.size() == random_length && text.find_first_not_of(random_letters) == std::string_view::npos;
}

struct dir_closer {
  void operator()(DIR* d) const { ::closedir(d); }
};

bool older_than_a_save_could_take(const struct stat& st, const timespec& now) {
  const long long age_ns = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL +
                           (static_cast<long long>(now.tv_nsec) - st.st_mtim.tv_nsec);
  return age_ns > static_cast<long long>(abandoned_save_age_seconds) * 1000000000LL;
}

// Opened without following a link, and still the file the name stands for.
struct opened_leftover {
  int fd = -1;
  struct stat st {};
  explicit opened_leftover(int dir_fd, const char* name) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    do fd = ::openat(dir_fd, name, O_RDONLY | flags);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~opened_leftover() {
    if (fd >= 0) ::close(fd);
  }
  opened_leftover(const opened_leftover&) = delete;
  opened_leftover& operator=(const opened_leftover&) = delete;
  bool ours_and_old(const timespec& now) const {
    return fd >= 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && older_than_a_save_could_take(st, now);
  }
  bool still_named(int dir_fd, const char* name) const {
    struct stat named {};
    return ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
           named.st_ino == st.st_ino;
  }
};

// A stage: its lock is held while it is checked and removed, so a run
// cannot take it up meanwhile.
void remove_stage_if_abandoned(int dir_fd, const char* name, const timespec& now) {
  const opened_leftover f(dir_fd, name);
  if (f.ours_and_old(now) && ::flock(f.fd, LOCK_EX | LOCK_NB) == 0 && f.still_named(dir_fd, name)) {
    ::unlinkat(dir_fd, name, 0);
  }
}

// A companion outlives its stage only when the run that made both was
// killed: with the stage gone, nobody is building it.
void remove_companion_if_orphaned(int dir_fd, const std::string& name, const std::string& stage_name,
                                  const timespec& now) {
  struct stat stage {};
  if (::fstatat(dir_fd, stage_name.c_str(), &stage, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
  const opened_leftover f(dir_fd, name.c_str());
  if (f.ours_and_old(now) && f.still_named(dir_fd, name.c_str())) ::unlinkat(dir_fd, name.c_str(), 0);
}

}  // namespace

void remove_abandoned_stages(const std::filesystem::path& target,
                             std::span<const std::string_view> companion_suffixes) noexcept {
  try {
    const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    std::unique_ptr<DIR, dir_closer> d(::opendir(dir.c_str()));
    if (!d) return;
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return;
    const std::string prefix = stage_prefix(target);
    std::vector<std::string> stages;
    std::vector<std::string> companions;
    while (const dirent* e = ::readdir(d.get())) {
      const std::string_view name = e->d_name;
      if (!name.starts_with(prefix) || name.size() < prefix.size() + random_length) continue;
      if (!is_random_part(name.substr(prefix.size(), random_length))) continue;
      const std::string_view rest = name.substr(prefix.size() + random_length);
      if (rest.empty()) {
        stages.emplace_back(name);
      } else {
        for (const std::string_view suffix : companion_suffixes) {
          if (rest == suffix) companions.emplace_back(name);
        }
      }
    }
    const int dir_fd = ::dirfd(d.get());
    for (const std::string& name : stages) remove_stage_if_abandoned(dir_fd, name.c_str(), now);
    for (const std::string& name : companions) {
      remove_companion_if_orphaned(dir_fd, name, name.substr(0, prefix.size() + random_length), now);
    }
  } catch (...) {
    // Out of memory while looking: the leftovers wait for the next time.
  }
}

staged_new_file::staged_new_file(const std::filesystem::path& target,
                                 std::span<const std::string_view> companion_suffixes) {
  if (companion_suffixes.size() >= noted_.size()) throw std::logic_error("too many companions of a staged file");
  remove_abandoned_stages(target, companion_suffixes);
  const std::filesystem::path dir = target.parent_path();
  int error = EEXIST;
  for (int i = 0; i < attempts && fd_ < 0 && error == EEXIST; ++i) {
    path_ = dir / (stage_prefix(target) + random_part());
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
    error = fd_ < 0 ? errno : 0;
  }
  if (fd_ < 0) throw std::system_error(error, std::generic_category(), path_.string());
  // Held until the stage is gone: a later run never takes it for abandoned.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  noted_[0] = path_;
  for (size_t i = 0; i < companion_suffixes.size(); ++i) {
    noted_[i + 1] = path_.string() + std::string(companion_suffixes[i]);
  }
  for (size_t i = 0; i < noted_.size(); ++i) {
    if (!noted_[i].empty()) slots_[i] = note_unfinished_save(noted_[i]);
  }
}

staged_new_file::~staged_new_file() {
  for (size_t i = noted_.size(); i-- > 0;) {
    if (noted_[i].empty()) continue;
    ::unlink(noted_[i].c_str());
    forget_unfinished_save(slots_[i]);
  }
  ::close(fd_);
}

}  // namespace k1
