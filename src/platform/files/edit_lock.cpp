#include "platform/files/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <utility>

#include "platform/files/file_errors.h"
#include "platform/files/file_system.h"
#include "platform/files/link_chain.h"
#include "platform/files/unfinished_saves.h"

namespace k1 {
namespace {

struct lock_order {
  dev_t device = 0;
  ino_t directory = 0;
  std::string name;
  bool operator<(const lock_order& o) const {
    return std::tie(device, directory, name) < std::tie(o.device, o.directory, o.name);
  }
  bool operator==(const lock_order& o) const = default;
};

struct wanted_lock {
  lock_order order;
  std::filesystem::path lock_file;
  std::filesystem::path target;
  size_t index = 0;  // the first name asked for that stands for it
};

lock_order order_of(const std::filesystem::path& lock_file) {
  lock_order o;
  o.name = lock_file.filename().string();
  struct stat dir {};
  if (::stat(lock_file.parent_path().c_str(), &dir) == 0) {
    o.device = dir.st_dev;
    o.directory = dir.st_ino;
  }
  return o;
}

}  // namespace

edit_locks::edit_locks(edit_locks&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)), held_(std::move(other.held_)) {
  other.held_.clear();
}

edit_locks& edit_locks::operator=(edit_locks&& other) noexcept {
  if (this != &other) {
    release();
    files_ = std::exchange(other.files_, nullptr);
    held_ = std::move(other.held_);
    other.held_.clear();
  }
  return *this;
}

void edit_locks::release() noexcept {
  if (files_ != nullptr) {
    for (const auto& lock_file : held_) files_->let_go(lock_file);
  }
  held_.clear();
  files_ = nullptr;
}

std::filesystem::path file_system::edit_target(const std::filesystem::path& path) const {
  try {
    return files_detail::in_real_directory(files_detail::follow_links(path).path);
  } catch (const dos_error&) {
    return files_detail::in_real_directory(path);  // the read or the save names what is wrong
  }
}

bool file_system::take_lock(const std::filesystem::path& lock_file) {
  if (holds_lock(lock_file)) return true;
  int fd;
  do fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A directory the user may not write in: nothing there can be changed,
  // and the save itself says why.
  if (fd < 0) return true;
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return false;
  }
  held_locks_.emplace(lock_file, fd);
  return true;
}

void file_system::let_go(const std::filesystem::path& lock_file) noexcept {
  const auto it = held_locks_.find(lock_file);
  if (it == held_locks_.end()) return;
  ::close(it->second);
  held_locks_.erase(it);
}

edit_locks file_system::lock_for_edit(const std::vector<file_name>& names, const lock_wait& wait) {
  std::vector<wanted_lock> wanted;
  for (size_t i = 0; i < names.size(); ++i) {
    files_detail::check_name(names[i].on_disk());
    const std::filesystem::path target = edit_target(resolve(names[i]));
    const std::filesystem::path lock_file = edit_lock_path(target);
    wanted.push_back({order_of(lock_file), lock_file, target, i});
  }
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const wanted_lock& a, const wanted_lock& b) { return a.order < b.order; });
  wanted.erase(std::unique(wanted.begin(), wanted.end(),
                           [](const wanted_lock& a, const wanted_lock& b) { return a.order == b.order; }),
               wanted.end());

  const double deadline = wait.now ? wait.now() + wait.limit_seconds : 0.0;
  for (;;) {
    edit_locks taken;
    taken.files_ = this;
    size_t busy = names.size();
    for (const wanted_lock& w : wanted) {
      const bool ours_already = holds_lock(w.lock_file);
      if (!take_lock(w.lock_file)) {
        busy = w.index;
        break;
      }
      if (!ours_already && holds_lock(w.lock_file)) taken.held_.push_back(w.lock_file);
    }
    if (busy == names.size()) {
      for (const wanted_lock& w : wanted) {
        if (!settle_unfinished_change(w.target)) {
          busy = w.index;
          break;
        }
      }
    }
    if (busy == names.size()) return taken;
    taken.release();
    if (!wait.now || !wait.sleep_for) throw file_busy(busy);
    const double left = deadline - wait.now();
    if (left <= 0) throw file_busy(busy);
    wait.sleep_for(std::min(left, edit_lock_poll_seconds));
  }
}

}  // namespace k1
