#pragma once
// A whole PC for tests: virtual clock, headless screen, files in a fresh
// temporary directory, and an I/O bus with nothing on it yet.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bus/io_bus.h"
#include "platform/files/file_system.h"
#include "platform/machine/machine.h"
#include "support/headless_host.h"

namespace k1::testing {

// A directory that exists for the lifetime of the object.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory and returns its path.
  std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::filesystem::path write(const std::string& name, const std::string& text) const;
  std::vector<uint8_t> read(const std::string& name) const;
  // The names in the directory (or its subdirectory `sub`), in byte order,
  // without the lock files every change of a bank leaves beside it for good.
  std::vector<std::string> names(const std::string& sub = "") const;

 private:
  std::filesystem::path path_;
};

struct test_machine {
  test_machine() : host(clock), bus(clock), files(dir.path()), m(host, clock, bus, files) {}

  // Screen readback in UTF-8.
  std::string row(int r) const { return m.screen.row_utf8(r); }
  std::string text(int r, int c, int length) const { return m.screen.text(r, c, length); }
  uint8_t attr(int r, int c) const { return m.screen.at(r, c).attr; }

  temp_dir dir;
  virtual_clock clock;
  headless_host host;
  io_bus bus;
  file_system files;
  machine m;
};

}  // namespace k1::testing
