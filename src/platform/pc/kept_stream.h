#pragma once
// A stdio stream whose text is kept in memory, for a command run without
// the process's own streams (a test's): what it writes is passed on whole.
#include <cstddef>
#include <cstdio>
#include <string>

namespace k1 {

class kept_stream {
 public:
  // Throws std::bad_alloc when no stream can be made.
  kept_stream();
  ~kept_stream();
  kept_stream(const kept_stream&) = delete;
  kept_stream& operator=(const kept_stream&) = delete;

  std::FILE* file() { return file_; }
  // All written so far.
  std::string text();

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace k1
