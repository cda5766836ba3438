#include "platform/files/unfinished_saves.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace k1 {

namespace {

enum slot_state : int { free_slot = 0, filling = 1, armed = 2 };

struct slot {
  std::atomic<int> state{free_slot};
  char path[4096] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");

// Process-wide by necessity: a signal handler has no other way to them.
std::array<slot, 8> slots;

}  // namespace

int note_unfinished_save(const std::filesystem::path& temp_path) noexcept {
  const auto& text = temp_path.native();
  if (text.size() >= sizeof(slot::path)) return -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
    slots[i].state.store(armed);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_unfinished_save(int slot_number) noexcept {
  if (slot_number < 0 || static_cast<size_t>(slot_number) >= slots.size()) return;
  slots[static_cast<size_t>(slot_number)].state.store(free_slot);
}

void remove_unfinished_saves() noexcept {
  for (auto& s : slots) {
    if (s.state.load() == armed) ::unlink(s.path);
  }
}

}  // namespace k1

namespace k1 {

namespace {
constexpr std::string_view save_marker = ".k1save-";
constexpr size_t random_length = 6;
// Keeps the temporary name within the system's 255-byte limit when the
// target's own name is long.
constexpr size_t longest_name_part = 200;
}  // namespace

std::string unfinished_save_name(const std::string& target_name, std::string_view random_part) {
  std::string name = ".";
  name += target_name.substr(0, longest_name_part);
  name += save_marker;
  name += random_part.substr(0, random_length);
  return name;
}

bool is_unfinished_save_name(std::string_view name) {
  const size_t tail = save_marker.size() + random_length;
  return name.size() > tail + 1 && name.front() == '.' &&
         name.substr(name.size() - tail, save_marker.size()) == save_marker;
}

}  // namespace k1
