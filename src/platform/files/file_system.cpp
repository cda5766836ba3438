#include "platform/files/file_system.h"

namespace k1 {

struct file_system::open_file {};

file_system::file_system(std::filesystem::path current_directory) : cwd_(std::move(current_directory)) {}
file_system::~file_system() = default;

}  // namespace k1
