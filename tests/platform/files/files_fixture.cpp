#include "files_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace k1::testing {

namespace {
bool set_immutable(const std::filesystem::path& p, bool on) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}
}  // namespace

write_protect::write_protect(std::filesystem::path p) : path_(std::move(p)) {
  is_directory_ = std::filesystem::is_directory(path_);
  mode_ = std::filesystem::status(path_).permissions();
  std::filesystem::permissions(
      path_,
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
      std::filesystem::perm_options::remove);
  if (!refuses_writes()) immutable_ = set_immutable(path_, true);
  holds_ = refuses_writes();
}

write_protect::~write_protect() {
  // The flag goes first: Linux refuses a mode change on an immutable file.
  if (immutable_) set_immutable(path_, false);
  std::filesystem::permissions(path_, mode_);
}

bool write_protect::refuses_writes() const {
  if (!is_directory_) {
    // Opened without O_TRUNC, so a probe that gets through leaves the content alone.
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd < 0) return true;
    ::close(fd);
    return false;
  }
  const auto probe = path_ / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

}  // namespace k1::testing
