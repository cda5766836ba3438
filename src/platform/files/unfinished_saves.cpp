#include "platform/files/unfinished_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace k1 {

namespace {

enum slot_state : int { free_slot = 0, filling = 1, armed = 2 };

struct slot {
  std::atomic<int> state{free_slot};
  char path[4096] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");

// Process-wide by necessity: a signal handler has no other way to them.
std::array<slot, 8> slots;

}  // namespace

int note_unfinished_save(const std::filesystem::path& temp_path) noexcept {
  const auto& text = temp_path.native();
  if (text.size() >= sizeof(slot::path)) return -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
    slots[i].state.store(armed);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_unfinished_save(int slot_number) noexcept {
  if (slot_number < 0 || static_cast<size_t>(slot_number) >= slots.size()) return;
  slots[static_cast<size_t>(slot_number)].state.store(free_slot);
}

void remove_unfinished_saves() noexcept {
  for (auto& s : slots) {
    if (s.state.load() == armed) ::unlink(s.path);
  }
}

}  // namespace k1

namespace k1 {

namespace {
constexpr std::string_view save_marker = ".k1save-";
constexpr size_t random_length = 6;
// Keeps the temporary name within the system's 255-byte limit when the
// target's own name is long.
constexpr size_t longest_name_part = 200;
}  // namespace

std::string unfinished_save_name(const std::string& target_name, std::string_view random_part) {
  std::string name = ".";
  name += target_name.substr(0, longest_name_part);
  name += save_marker;
  name += random_part.substr(0, random_length);
  return name;
}

bool is_unfinished_save_name(std::string_view name) {
  const size_t tail = save_marker.size() + random_length;
  return name.size() > tail + 1 && name.front() == '.' &&
         name.substr(name.size() - tail, save_marker.size()) == save_marker;
}

}  // namespace k1

namespace k1 {

namespace {

struct dir_closer {
  void operator()(DIR* d) const { ::closedir(d); }
};

// True for a temporary name that a save of `target_name` makes: the same
// name exactly (not another spelling of it), then the marker and the
// random part.
bool is_unfinished_save_of(std::string_view name, const std::string& target_name) {
  const std::string prefix = unfinished_save_name(target_name, "");
  return name.size() == prefix.size() + random_length && name.starts_with(prefix) &&
         name.substr(prefix.size()).find('/') == std::string_view::npos;
}

int open_without_following(int dir_fd, const char* name) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd;
  do fd = ::openat(dir_fd, name, O_RDONLY | flags);
  while (fd < 0 && errno == EINTR);
  // A file whose mode lets its owner only write still takes a lock.
  if (fd < 0 && errno == EACCES) fd = ::openat(dir_fd, name, O_WRONLY | flags);
  return fd;
}

bool older_than(const struct stat& st, const timespec& now, int seconds) {
  const auto age_ns = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL +
                      (static_cast<long long>(now.tv_nsec) - st.st_mtim.tv_nsec);
  return age_ns > static_cast<long long>(seconds) * 1000000000LL;
}

// Removes `name` when it is an abandoned temporary file: ours, regular,
// old enough, and nobody holding its lock. The lock is held while the
// file is checked and removed, so a save cannot take it up meanwhile.
void remove_if_abandoned(int dir_fd, const char* name, const timespec& now) {
  const int fd = open_without_following(dir_fd, name);
  if (fd < 0) return;
  struct stat st {};
  struct stat named {};
  const bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                         older_than(st, now, abandoned_save_age_seconds) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         // Still the file the name stands for.
                         ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
                         named.st_ino == st.st_ino;
  if (abandoned) ::unlinkat(dir_fd, name, 0);
  ::close(fd);
}

}  // namespace

void remove_abandoned_saves(const std::filesystem::path& dir, const std::string& target_name) noexcept {
  try {
    std::unique_ptr<DIR, dir_closer> d(::opendir(dir.c_str()));
    if (!d) return;
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return;
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(d.get())) {
      if (is_unfinished_save_of(e->d_name, target_name)) leftovers.emplace_back(e->d_name);
    }
    for (const std::string& name : leftovers) remove_if_abandoned(::dirfd(d.get()), name.c_str(), now);
  } catch (...) {
    // Out of memory while looking: the leftovers wait for the next save.
  }
}

}  // namespace k1
