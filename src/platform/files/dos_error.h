#pragma once
// A failed file or system operation, carrying the DOS error number that
// the program's error handler selects on.
#include <stdexcept>
#include <string>

namespace k1 {

namespace dos_errors {
constexpr int bad_file_name_or_number = 52;
constexpr int file_not_found = 53;
constexpr int bad_file_mode = 54;
constexpr int file_already_open = 55;
constexpr int device_io_error = 57;
constexpr int disk_full = 61;
constexpr int input_past_end = 62;
constexpr int bad_record_number = 63;
constexpr int bad_file_name = 64;
constexpr int permission_denied = 70;
constexpr int disk_not_ready = 71;
constexpr int disk_media_error = 72;
constexpr int path_file_access_error = 75;
constexpr int path_not_found = 76;
}  // namespace dos_errors

class dos_error : public std::runtime_error {
 public:
  dos_error(int number, const std::string& detail) : std::runtime_error(detail), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// The DOS number for a failed system call's errno. `missing_component`
// tells ENOENT on the file itself (53) from a missing directory on the way (76).
int dos_error_for_errno(int err, bool missing_component = false);

// A short text naming an error outside the handler's table ("Permission Denied").
std::string dos_error_text(int number);

}  // namespace k1
