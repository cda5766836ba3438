#pragma once
// The catalogue's failure: the file it concerns and what happened, which
// a command shows as its one line "k1tonquill: FILE: what happened".
#include <stdexcept>
#include <string>

namespace k1 {

class library_error : public std::runtime_error {
 public:
  library_error(const std::string& file, const std::string& what)
      : std::runtime_error(file + ": " + what), file_(file) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace k1
