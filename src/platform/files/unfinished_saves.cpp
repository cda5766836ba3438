#include "platform/files/unfinished_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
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
constexpr std::string_view lock_marker = ".k1lock";
constexpr std::string_view record_marker = ".k1change";
constexpr size_t random_length = 6;
constexpr size_t longest_time_part = 19;  // an int64_t in decimal
// Keeps the hidden names within the system's 255-byte limit when the
// target's own name is long.
constexpr size_t longest_name_part = 200;

bool is_random_part(std::string_view s) {
  return s.size() == random_length &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// What follows the marker: "TIME-RANDOM", or the older "RANDOM" alone.
// The time, or 0 for the older form; nothing when it is neither.
std::optional<int64_t> parse_save_tail(std::string_view tail) {
  if (tail.size() == random_length) {
    if (tail.find('/') != std::string_view::npos || tail.find('-') != std::string_view::npos) return std::nullopt;
    return int64_t{0};
  }
  const size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > longest_time_part) return std::nullopt;
  if (!is_random_part(tail.substr(dash + 1))) return std::nullopt;
  int64_t made = 0;
  for (const char c : tail.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    if (made > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    made = made * 10 + (c - '0');
  }
  return made;
}

std::string hidden_name(const std::string& target_name, std::string_view marker) {
  std::string name = ".";
  name += target_name.substr(0, longest_name_part);
  name += marker;
  return name;
}

bool ends_hidden_with(std::string_view name, std::string_view marker) {
  return name.size() > marker.size() + 1 && name.front() == '.' && name.ends_with(marker);
}

// Where the save tail of `name` begins, npos when the name has none.
size_t save_tail_start(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return std::string_view::npos;
  const size_t marker = name.rfind(save_marker);
  if (marker == std::string_view::npos || marker == 0) return std::string_view::npos;
  return marker + save_marker.size();
}
}  // namespace

std::string unfinished_save_name(const std::string& target_name, int64_t made, std::string_view random_part) {
  std::string name = hidden_name(target_name, save_marker);
  name += std::to_string(made < 0 ? 0 : made);
  name += '-';
  name += random_part.substr(0, random_length);
  return name;
}

bool is_unfinished_save_name(std::string_view name) {
  const size_t tail = save_tail_start(name);
  return tail != std::string_view::npos && parse_save_tail(name.substr(tail)).has_value();
}

bool is_unfinished_save_of(std::string_view name, const std::string& target_name) {
  const std::string prefix = hidden_name(target_name, save_marker);
  return name.starts_with(prefix) && parse_save_tail(name.substr(prefix.size())).has_value();
}

std::optional<int64_t> unfinished_save_made(std::string_view name) {
  const size_t tail = save_tail_start(name);
  if (tail == std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> made = parse_save_tail(name.substr(tail));
  if (!made || name.size() - tail == random_length) return std::nullopt;
  return made;
}

std::string edit_lock_name(const std::string& target_name) { return hidden_name(target_name, lock_marker); }
std::string change_record_name(const std::string& target_name) { return hidden_name(target_name, record_marker); }
std::filesystem::path edit_lock_path(const std::filesystem::path& target) {
  return target.parent_path() / edit_lock_name(target.filename().string());
}

bool is_hidden_save_file_name(std::string_view name) {
  return is_unfinished_save_name(name) || ends_hidden_with(name, lock_marker) || ends_hidden_with(name, record_marker);
}

}  // namespace k1

namespace k1 {

namespace {

struct dir_closer {
  void operator()(DIR* d) const { ::closedir(d); }
};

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

// By the time the program wrote into the name; a name of the older form
// has only the file's own time to go by.
bool made_long_ago(const char* name, const struct stat& st, const timespec& now) {
  const std::optional<int64_t> made = unfinished_save_made(name);
  if (!made) return older_than(st, now, abandoned_save_age_seconds);
  return static_cast<long long>(now.tv_sec) - *made > abandoned_save_age_seconds;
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
                         made_long_ago(name, st, now) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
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
    // A change of two files cut short keeps what it names until it is
    // finished or undone.
    struct stat record {};
    if (::fstatat(::dirfd(d.get()), change_record_name(target_name).c_str(), &record, AT_SYMLINK_NOFOLLOW) == 0) return;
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
