#pragma once
// A new file built whole under a hidden name beside its target
// (".NAME.new-XXXXXXXX") before it is linked into place, as the patch
// library's catalogue is. The stage is made empty and held locked here, and
// noted with its companions (the files a database keeps beside it, such as
// "-wal") for removal by a signal that ends the process. Making one first
// removes the stages of the same target that a killed run left, by the
// rule of unfinished saves: the user's own regular file, old enough, its
// lock free.
#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace k1 {

class staged_new_file {
 public:
  // Throws std::system_error when the stage cannot be made. At most three
  // companion suffixes.
  staged_new_file(const std::filesystem::path& target, std::span<const std::string_view> companion_suffixes);
  // Removes the stage and its companions, if they are still there.
  ~staged_new_file();
  staged_new_file(const staged_new_file&) = delete;
  staged_new_file& operator=(const staged_new_file&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::array<std::filesystem::path, 4> noted_;  // the stage, then its companions
  std::array<int, 4> slots_{-1, -1, -1, -1};
  int fd_ = -1;
};

// Removes the stages of `target` (and their companions) that runs killed
// outright left behind. Nothing is reported: a leftover that stays waits
// for the next time.
void remove_abandoned_stages(const std::filesystem::path& target,
                             std::span<const std::string_view> companion_suffixes) noexcept;

}  // namespace k1
