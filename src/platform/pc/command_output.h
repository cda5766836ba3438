#pragma once
// Where a command's text goes. A write that fails (a closed pipe, a full
// disk) ends all writing to that stream; the command learns it at the end.
#include <string_view>

namespace k1 {

class output_stream {
 public:
  virtual ~output_stream() = default;
  // Writes all of `text`, or nothing more once a write has failed.
  void write(std::string_view text) {
    if (!failed_ && !put(text)) failed_ = true;
  }
  bool failed() const { return failed_; }

 protected:
  // False when not all of `text` could be written.
  virtual bool put(std::string_view text) = 0;

 private:
  bool failed_ = false;
};

// A file descriptor such as standard output, written without buffering so
// every line is out (or its failure known) when write returns.
class descriptor_output final : public output_stream {
 public:
  explicit descriptor_output(int fd) : fd_(fd) {}
  static descriptor_output standard_output();
  static descriptor_output standard_error();

  // A person may be watching: only then is a transfer's progress drawn.
  bool is_terminal() const;

 protected:
  bool put(std::string_view text) override;

 private:
  int fd_;
};

}  // namespace k1
