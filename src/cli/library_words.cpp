#include "cli/library_words.h"

#include <stdio.h>

#include <cstdlib>
#include <memory>

#include "library/library_command.h"

namespace k1 {
namespace {

// A stdio stream whose text is kept, for a context without the process's
// own streams (a test's): what the library writes is passed on whole.
class kept_stream {
 public:
  kept_stream() : file_(::open_memstream(&text_, &size_)) {
    if (file_ == nullptr) throw std::bad_alloc();
  }
  ~kept_stream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);
  }
  kept_stream(const kept_stream&) = delete;
  kept_stream& operator=(const kept_stream&) = delete;

  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace

int run_library_words(command_context& c, std::span<const std::string> words) {
  const std::vector<std::string> args(words.begin(), words.end());
  const library_screen_host no_screens;
  const library_screen_host& screens = c.screens != nullptr ? *c.screens : no_screens;
  if (c.stdio_out != nullptr && c.stdio_err != nullptr) {
    const int status = run_library_command(args, c.stdio_out, c.stdio_err, screens);
    std::fflush(c.stdio_out);
    std::fflush(c.stdio_err);
    return status;
  }
  kept_stream out;
  kept_stream err;
  const int status = run_library_command(args, out.file(), err.file(), screens);
  c.out.write(out.text());
  c.err.write(err.text());
  return status;
}

}  // namespace k1
