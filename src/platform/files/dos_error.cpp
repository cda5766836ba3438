#include "platform/files/dos_error.h"

#include <cerrno>

namespace k1 {

int dos_error_for_errno(int err, bool missing_component) {
  switch (err) {
    case ENOENT: return missing_component ? dos_errors::path_not_found : dos_errors::file_not_found;
    case ENOTDIR: return dos_errors::path_not_found;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit (ulimit -f)
      return dos_errors::disk_full;
    case EIO: return dos_errors::device_io_error;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:  // a file system that refuses the bytes of the name
      return dos_errors::bad_file_name;
    case ENOMEDIUM: return dos_errors::disk_not_ready;
    case EACCES:
    case EPERM:
    case EROFS: return dos_errors::permission_denied;
    default:
      // EISDIR among them: a directory opened as a file.
      return dos_errors::path_file_access_error;
  }
}

// Numbers 5, 7 and 9 are written out because dos_errors has no constants for them. A number
// outside the table still gets a text: 99 gives "Error 99".
std::string dos_error_text(int number) {
  switch (number) {
    case 5: return "Illegal Function Call";
    case 7: return "Out of Memory";
    case 9: return "Subscript Out of Range";
    case dos_errors::bad_file_name_or_number: return "Bad File Name or Number";
    case dos_errors::file_not_found: return "File Not Found";
    case dos_errors::bad_file_mode: return "Bad File Mode";
    case dos_errors::file_already_open: return "File Already Open";
    case dos_errors::device_io_error: return "Device I/O Error";
    case dos_errors::disk_full: return "Disk Full";
    case dos_errors::input_past_end: return "Input Past End of File";
    case dos_errors::bad_record_number: return "Bad Record Number";
    case dos_errors::bad_file_name: return "Bad File Name";
    case dos_errors::permission_denied: return "Permission Denied";
    case dos_errors::disk_not_ready: return "Disk Not Ready";
    case dos_errors::disk_media_error: return "Disk-media Error";
    case dos_errors::path_file_access_error: return "Path/File Access Error";
    case dos_errors::path_not_found: return "Path Not Found";
    default: return "Error " + std::to_string(number);
  }
}

}  // namespace k1
