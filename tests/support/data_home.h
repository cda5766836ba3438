#pragma once
// XDG_DATA_HOME pointed at a directory of the test's own while it lives:
// the commands keep their journal in the default catalogue when none is
// named, and a test must never write into the home of whoever runs it.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace k1::testing {

class scoped_data_home {
 public:
  explicit scoped_data_home(const std::filesystem::path& dir) {
    if (const char* was = getenv("XDG_DATA_HOME")) kept_ = was;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  ~scoped_data_home() {
    if (kept_) {
      setenv("XDG_DATA_HOME", kept_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  scoped_data_home(const scoped_data_home&) = delete;
  scoped_data_home& operator=(const scoped_data_home&) = delete;

 private:
  std::optional<std::string> kept_;
};

}  // namespace k1::testing
