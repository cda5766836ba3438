#include "platform/files/file_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace k1::files_detail {

bool is_a_directory(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void throw_dos(int number, const std::string& operation, const std::filesystem::path& path) {
  throw dos_error(number, operation + " " + path.string() + ": " + dos_error_text(number));
}

void throw_errno(int err, const std::string& operation, const std::filesystem::path& path) {
  bool missing_component = false;
  if (err == ENOENT) {
    const auto parent = path.parent_path();
    missing_component = !parent.empty() && !is_a_directory(parent);
  }
  const int number = dos_error_for_errno(err, missing_component);
  throw dos_error(number,
                  operation + " " + path.string() + ": " + std::strerror(err) + " (" + dos_error_text(number) + ")");
}

void check_name(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) {
    // c_str() ends the quoted name at its first NUL, keeping that byte out of the message.
    throw dos_error(dos_errors::bad_file_name, "the name \"" + std::string(name.c_str()) + "\" is not a file name");
  }
}

}  // namespace k1::files_detail
