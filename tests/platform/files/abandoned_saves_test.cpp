// Temporary files that a save left behind when it was killed: the next
// save of the same name removes them once nobody holds them and they are
// old enough that no save can still be writing them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <optional>

#include "files_fixture.h"
#include "platform/files/unfinished_saves.h"

namespace k1::testing {
namespace {

const std::vector<uint8_t> old_bank = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
const std::vector<uint8_t> new_bank = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x20, 0x55, 0xF7};

// Sets a file's modification time `seconds` into the past.
void age(const std::filesystem::path& p, int seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// An exclusive lock on a file for as long as the object lives, as a save
// still under way in another process holds it.
class held_lock {
 public:
  explicit held_lock(const std::filesystem::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~held_lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// True when someone holds an exclusive lock on the file.
bool is_locked(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

struct leftover_case {
  const char* what;
  const char* name;  // of the file lying in the directory
  int age_seconds;
  bool locked;
  bool removed;
  friend std::ostream& operator<<(std::ostream& out, const leftover_case& c) { return out << c.what; }
};

class leftover : public files_test, public ::testing::WithParamInterface<leftover_case> {};

TEST_P(leftover, is_removed_by_the_next_save_of_its_name_only_when_abandoned) {
  const leftover_case& c = GetParam();
  dir.write("PIANO.K1", old_bank);
  const auto path = dir.write(c.name, std::string("half a bank"));
  age(path, c.age_seconds);
  std::optional<held_lock> lock;
  if (c.locked) {
    lock.emplace(path);
    ASSERT_TRUE(lock->locked());
  }

  fs.save_replacing("piano.k1", new_bank);

  EXPECT_EQ(dir.read("PIANO.K1"), new_bank);
  EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    cases, leftover,
    ::testing::Values(
        leftover_case{"unlocked and two minutes old", ".PIANO.K1.k1save-abc123", 120, false, true},
        leftover_case{"unlocked and 61 seconds old", ".PIANO.K1.k1save-zz9zz9", 61, false, true},
        leftover_case{"unlocked but 30 seconds old", ".PIANO.K1.k1save-abc123", 30, false, false},
        leftover_case{"unlocked and new", ".PIANO.K1.k1save-abc123", 0, false, false},
        leftover_case{"old but locked by a save under way", ".PIANO.K1.k1save-abc123", 600, true, false},
        leftover_case{"old, of another name", ".STRINGS.K1.k1save-abc123", 600, false, false},
        leftover_case{"old, of a name that only begins the same", ".PIANO.K1X.k1save-abc123", 600, false, false},
        leftover_case{"old, of the same name in other case", ".piano.k1.k1save-abc123", 600, false, false}));

TEST_F(files_test, an_old_leftover_that_is_a_link_or_a_directory_is_left_alone) {
  const auto kept = dir.write("precious", std::string("keep me"));
  const auto link = dir.path() / ".PIANO.K1.k1save-link00";
  std::filesystem::create_symlink(kept, link);
  const auto sub = dir.path() / ".PIANO.K1.k1save-dir000";
  std::filesystem::create_directory(sub);
  age(link, 600);
  age(sub, 600);
  fs.save_replacing("PIANO.K1", new_bank);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_directory(sub));
  EXPECT_EQ(text_of("precious"), "keep me");
}

TEST_F(files_test, a_save_holds_a_lock_on_its_temporary_file_until_the_rename) {
  bool locked_before_rename = false;
  std::filesystem::path temp;
  fs.set_fault_hook([&](const std::string& op, const std::filesystem::path&) {
    if (op != "rename") return 0;
    for (const auto& name : names_on_disk()) {
      if (is_unfinished_save_name(name)) temp = dir.path() / name;
    }
    locked_before_rename = !temp.empty() && is_locked(temp);
    return 0;
  });
  fs.save_replacing("PIANO.K1", new_bank);
  EXPECT_TRUE(locked_before_rename) << temp;
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"PIANO.K1"});
  // The finished file carries no lock for anyone to trip over.
  EXPECT_FALSE(is_locked(dir.path() / "PIANO.K1"));
}

// A save killed outright (SIGKILL: no handler runs) leaves its temporary
// file; a later save of the same name clears it once it is a minute old,
// and until then the searches behind the lists do not show it.
TEST_F(files_test, a_save_killed_outright_leaves_a_file_the_next_save_clears_after_a_minute) {
  dir.write("PIANO.K1", old_bank);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    file_system killed(dir.path());
    killed.set_fault_hook([](const std::string& op, const std::filesystem::path&) {
      if (op == "rename") ::kill(::getpid(), SIGKILL);
      return 0;
    });
    killed.save_replacing("piano.k1", new_bank);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  std::vector<std::string> left = names_on_disk();
  ASSERT_EQ(left.size(), 2u);
  const auto temp = dir.path() / (left[0] == "PIANO.K1" ? left[1] : left[0]);
  ASSERT_TRUE(is_unfinished_save_name(temp.filename().string())) << temp;
  EXPECT_FALSE(is_locked(temp));  // the lock died with the process
  ASSERT_EQ(fs.search("*.*", true).size(), 1u);

  // Too young to tell from a save still writing on a file system without locks.
  fs.save_replacing("PIANO.K1", old_bank);
  EXPECT_TRUE(std::filesystem::exists(temp));

  // Its age is the time in its name, not the file's own: as made a minute ago.
  age(temp, 61);
  fs.save_replacing("PIANO.K1", old_bank);
  EXPECT_TRUE(std::filesystem::exists(temp));
  const std::optional<int64_t> made = unfinished_save_made(temp.filename().string());
  ASSERT_TRUE(made) << temp;
  const auto earlier = dir.path() / unfinished_save_name("PIANO.K1", *made - 61, "abc123");
  std::filesystem::rename(temp, earlier);
  fs.save_replacing("PIANO.K1", new_bank);
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"PIANO.K1"});
  EXPECT_EQ(dir.read("PIANO.K1"), new_bank);
}

}  // namespace
}  // namespace k1::testing
