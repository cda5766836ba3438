#pragma once
// A numbered file as the files layer keeps it.
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/files/file_system.h"

namespace k1 {

enum class file_mode { input, binary, text };

struct file_system::open_file {
  open_file(int descriptor, file_mode m, std::filesystem::path p, bool can_write)
      : fd(descriptor), mode(m), path(std::move(p)), writable(can_write) {}
  ~open_file() {
    if (fd >= 0) ::close(fd);
  }
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;

  int fd;
  file_mode mode;
  std::filesystem::path path;
  bool writable;
  // Read-ahead for sequential reading (text lines, end test).
  std::string buffer;
  size_t buffer_pos = 0;
  bool reached_end = false;
};

}  // namespace k1
