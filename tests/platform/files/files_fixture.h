#pragma once
// A file_system on a fresh temporary directory, with helpers to see what
// a failure was and what lies on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "support/test_machine.h"

namespace k1::testing {

// The DOS number a call failed with; 0 when it did not fail.
inline int dos_number_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const dos_error& e) {
    return e.number();
  }
  return 0;
}

class files_test : public ::testing::Test {
 protected:
  std::vector<std::string> names_on_disk(const std::string& sub = "") const { return dir.names(sub); }
  std::string text_of(const std::string& name) const {
    const auto bytes = dir.read(name);
    return std::string(bytes.begin(), bytes.end());
  }
  // Injects `err` for every operation named `operation`.
  void inject(const std::string& operation, int err) {
    fs.set_fault_hook(
        [operation, err](const std::string& op, const std::filesystem::path&) { return op == operation ? err : 0; });
  }

  temp_dir dir;
  file_system fs{dir.path()};
};

// Makes a file or directory refuse writes for as long as it lives: by its
// mode, and where that does not bind (a test run as root) by the immutable
// flag. holds() is false when neither does.
class write_protect {
 public:
  explicit write_protect(std::filesystem::path p);
  ~write_protect();
  write_protect(const write_protect&) = delete;
  write_protect& operator=(const write_protect&) = delete;
  bool holds() const { return holds_; }

 private:
  bool refuses_writes() const;
  std::filesystem::path path_;
  bool is_directory_ = false;
  std::filesystem::perms mode_ = std::filesystem::perms::none;
  bool immutable_ = false;
  bool holds_ = false;
};

}  // namespace k1::testing
