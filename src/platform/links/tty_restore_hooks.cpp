#include "platform/links/tty_restore_hooks.h"

namespace k1 {
namespace {
// Crash handlers reach the registry without an object in hand; this is the
// one process-wide setting of the links.
tty_restore_hooks hooks;
}  // namespace

void set_tty_restore_hooks(tty_restore_hooks h) { hooks = h; }

const tty_restore_hooks& current_tty_restore_hooks() { return hooks; }

}  // namespace k1
