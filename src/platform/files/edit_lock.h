#pragma once
// Changes of a bank file take turns: each holds an exclusive lock from its
// read to its rename, on a lock file beside the file it changes (the end
// of its chain of links, so that two names of one file take one lock).
// The lock file, ".NAME.k1lock", is hidden and never removed: removing it
// would let a second change lock a new file while the first holds the old.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace k1 {

class file_system;

// How long a change waits for another to let go, and on which clock: the
// one the command or the screen runs with, so tests wait on a virtual one.
struct lock_wait {
  double limit_seconds = 5.0;
  std::function<double()> now;            // empty: one try, no wait
  std::function<void(double)> sleep_for;  // seconds
};

// How often a waiting change looks again.
constexpr double edit_lock_poll_seconds = 0.05;

// Another change held a file for the whole wait. `index` is the position
// of its name among those asked for.
class file_busy : public std::runtime_error {
 public:
  explicit file_busy(size_t index) : std::runtime_error("busy"), index_(index) {}
  size_t index() const { return index_; }

 private:
  size_t index_;
};

// The locks of one change; let go when the object ends.
class edit_locks {
 public:
  edit_locks() = default;
  ~edit_locks() { release(); }
  edit_locks(edit_locks&& other) noexcept;
  edit_locks& operator=(edit_locks&& other) noexcept;
  edit_locks(const edit_locks&) = delete;
  edit_locks& operator=(const edit_locks&) = delete;
  void release() noexcept;

 private:
  friend class file_system;
  file_system* files_ = nullptr;
  std::vector<std::filesystem::path> held_;  // lock files this object took
};

}  // namespace k1
