#pragma once
// Where a command's text goes, and its bytes when its file is "-". A
// write that fails (a closed pipe, a full disk) ends all writing to that
// stream; the command learns it at the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace k1 {

class output_stream {
 public:
  virtual ~output_stream() = default;
  // Writes all of `text`, or nothing more once a write has failed.
  void write(std::string_view text) {
    if (!failed_ && !put(text)) failed_ = true;
  }
  // Bytes as they are, a .syx or a bank file into a pipe.
  void write_bytes(std::span<const uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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

// Where a command's bytes come from when its file is "-".
class input_source {
 public:
  virtual ~input_source() = default;
  // Everything up to the end, but never more than `most` + 1 bytes, so a
  // caller sees that there was more than it takes without holding it all
  // (an endless stream from /dev/zero). False when reading fails.
  virtual bool read_up_to(size_t most, std::vector<uint8_t>& bytes) = 0;
};

// A file descriptor such as standard input, read as a pipe or a file is.
class descriptor_input final : public input_source {
 public:
  explicit descriptor_input(int fd) : fd_(fd) {}
  static descriptor_input standard_input();

  bool read_up_to(size_t most, std::vector<uint8_t>& bytes) override;

 private:
  int fd_;
};

}  // namespace k1
