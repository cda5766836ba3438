#pragma once
// File names where the program meets the file system. The program's names
// are CP437 text, as the keyboard types them and the screen shows them,
// and every rule it applies to a name counts CP437 characters; the file
// system holds UTF-8. The files layer converts on the way in and out and
// nowhere else. A name read from the disk keeps its own bytes beside its
// CP437 form, so a name that can only be shown with "?" still opens.
#include <string>
#include <string_view>

namespace k1 {

// The UTF-8 bytes of a CP437 name: ASCII as it is, every other byte by
// the character it shows on the PC screen.
std::string name_on_disk(std::string_view cp437_name);

// The CP437 form of a name's bytes on disk: ASCII as it is, every other
// character by its CP437 byte. A character CP437 has no byte for above
// ASCII, and every byte that is not part of valid UTF-8, shows as "?".
std::string name_on_screen(std::string_view disk_name);

// A name handed to the file system: the program's CP437 text, converted
// here, or the bytes of a name that came from the disk, kept as they are.
class file_name {
 public:
  // Program text, by design without `explicit`: every name the program
  // types or composes is CP437.
  file_name(const std::string& cp437_name) : bytes_(name_on_disk(cp437_name)) {}
  file_name(const char* cp437_name) : file_name(std::string(cp437_name)) {}

  static file_name from_disk(std::string bytes) { return file_name(std::move(bytes), disk_bytes{}); }

  const std::string& on_disk() const { return bytes_; }

 private:
  struct disk_bytes {};
  file_name(std::string bytes, disk_bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

}  // namespace k1
