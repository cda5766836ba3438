// A catalogue first made is built under a hidden name and linked into
// place; what a run killed while building one left is cleaned up by the
// next creation, as unfinished saves are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "library/catalogue_file.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

namespace fs = std::filesystem;

void age(const fs::path& p, int seconds) {
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(catalogue_creation, removes_what_a_killed_creation_left_and_leaves_only_the_catalogue) {
  testing::temp_dir dir;
  // A stage with its log, and the log of a stage already removed.
  for (const char* name :
       {".library.sqlite.new-k1ll3d00", ".library.sqlite.new-k1ll3d00-wal", ".library.sqlite.new-0rphan00-shm"}) {
    age(dir.write(name, std::string("half a catalogue")), 120);
  }
  const std::string path = (dir.path() / "library.sqlite").string();
  open_catalogue_file(path, catalogue_use::write);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"library.sqlite"});
}

}  // namespace
}  // namespace k1
