#include "platform/machine/locked_save.h"

#include "platform/files/dos_error.h"
#include "platform/files/edit_lock.h"

namespace k1 {

void save_in_turn(machine& m, const file_name& name, const std::vector<uint8_t>& bytes) {
  lock_wait wait;
  wait.now = [&m] { return m.time().now(); };
  wait.sleep_for = [&m](double seconds) { m.terminal().sleep_until(m.time().now() + seconds); };
  try {
    const edit_locks held = m.files().lock_for_edit({name}, wait);
    m.files().save_replacing(name, bytes);
  } catch (const file_busy&) {
    throw dos_error(dos_errors::path_file_access_error, name.on_disk() + ": another change holds it");
  }
}

}  // namespace k1
