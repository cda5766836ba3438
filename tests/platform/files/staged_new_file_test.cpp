// A new file built under a hidden name before it is linked into place:
// its stage and the files a database keeps beside it go when it is done
// or a signal ends the run, and a stage a killed run left is removed by
// the next one once nobody holds it and it is old enough.
#include "platform/files/staged_new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/files/unfinished_saves.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> companions = {"-wal", "-shm", "-journal"};

void age(const fs::path& p, int seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

bool is_locked(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

size_t files_in(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(staged_new_file, is_hidden_beside_its_target_locked_while_it_lives_and_gone_after_with_its_companions) {
  testing::temp_dir dir;
  const fs::path target = dir.path() / "library.sqlite";
  fs::path stage_path;
  {
    const staged_new_file stage(target, companions);
    stage_path = stage.path();
    EXPECT_EQ(stage_path.parent_path(), dir.path());
    EXPECT_TRUE(stage_path.filename().string().starts_with(".library.sqlite.new-"));
    EXPECT_EQ(stage_path.filename().string().size(), std::string(".library.sqlite.new-").size() + 8);
    EXPECT_TRUE(fs::is_regular_file(stage_path));
    EXPECT_EQ(fs::file_size(stage_path), 0u);
    EXPECT_TRUE(is_locked(stage_path));
    dir.write(stage_path.filename().string() + "-wal", std::string("log"));
    dir.write(stage_path.filename().string() + "-shm", std::string("index"));
  }
  EXPECT_EQ(files_in(dir.path()), 0u);
}

// A signal runs no destructor: the handler's removal of unfinished saves
// takes the stage and its companions.
TEST(staged_new_file, is_removed_with_its_companions_by_the_signal_endings) {
  testing::temp_dir dir;
  const staged_new_file stage(dir.path() / "library.sqlite", companions);
  dir.write(stage.path().filename().string() + "-wal", std::string("log"));
  dir.write(stage.path().filename().string() + "-journal", std::string("journal"));
  dir.write("library.sqlite", std::string("the catalogue"));
  remove_unfinished_saves();
  EXPECT_EQ(files_in(dir.path()), 1u);
  EXPECT_TRUE(fs::exists(dir.path() / "library.sqlite"));
}

enum class kind { file, link, directory };

struct leftover_case {
  const char* what;
  std::string name;
  kind is;
  int age_seconds;
  bool locked;
  bool removed;
};

void PrintTo(const leftover_case& c, std::ostream* out) { *out << c.what; }

class leftover_stage : public ::testing::TestWithParam<leftover_case> {};

TEST_P(leftover_stage, is_removed_by_the_next_stage_of_its_target_only_when_abandoned) {
  const leftover_case& c = GetParam();
  testing::temp_dir dir;
  const fs::path path = dir.path() / c.name;
  switch (c.is) {
    case kind::file: dir.write(c.name, std::string("half a catalogue")); break;
    case kind::link:
      dir.write("elsewhere", std::string("someone's file"));
      fs::create_symlink(dir.path() / "elsewhere", path);
      break;
    case kind::directory: fs::create_directory(path); break;
  }
  age(path, c.age_seconds);
  int holder = -1;
  if (c.locked) {
    holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  }
  { const staged_new_file stage(dir.path() / "library.sqlite", companions); }
  EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.removed);
  if (holder >= 0) ::close(holder);
}

INSTANTIATE_TEST_SUITE_P(
    cases, leftover_stage,
    ::testing::Values(
        leftover_case{"abandoned", ".library.sqlite.new-abcd1234", kind::file, 120, false, true},
        leftover_case{"young_a_run_may_still_build_it", ".library.sqlite.new-abcd1234", kind::file, 5, false, false},
        leftover_case{"locked_a_run_builds_it", ".library.sqlite.new-abcd1234", kind::file, 120, true, false},
        leftover_case{"a_link", ".library.sqlite.new-abcd1234", kind::link, 120, false, false},
        leftover_case{"a_directory", ".library.sqlite.new-abcd1234", kind::directory, 120, false, false},
        leftover_case{"of_another_target", ".other.sqlite.new-abcd1234", kind::file, 120, false, false},
        leftover_case{"not_a_stage_name", ".library.sqlite.new-abcd12345", kind::file, 120, false, false},
        leftover_case{"an_orphaned_companion", ".library.sqlite.new-abcd1234-wal", kind::file, 120, false, true},
        leftover_case{"a_young_companion", ".library.sqlite.new-abcd1234-shm", kind::file, 5, false, false},
        leftover_case{"no_companion_suffix", ".library.sqlite.new-abcd1234-old", kind::file, 120, false, false}),
    [](const ::testing::TestParamInfo<leftover_case>& i) { return std::string(i.param.what); });

// While a run still builds its stage, the files beside it are its own.
TEST(staged_new_file, a_companion_of_a_stage_still_being_built_stays) {
  testing::temp_dir dir;
  const std::string stage = ".library.sqlite.new-abcd1234";
  const fs::path stage_path = dir.write(stage, std::string(""));
  const fs::path wal = dir.write(stage + "-wal", std::string("log"));
  age(stage_path, 120);
  age(wal, 120);
  const int holder = ::open(stage_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  { const staged_new_file other(dir.path() / "library.sqlite", companions); }
  EXPECT_TRUE(fs::exists(stage_path));
  EXPECT_TRUE(fs::exists(wal));
  ::close(holder);
}

}  // namespace
}  // namespace k1
