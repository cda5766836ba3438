#pragma once
// One patch with the K1: fetching what a slot holds, writing one record
// into one slot and nowhere else, and playing what a slot holds. Each
// goes by the checked paths the banks take and draws nothing.
#include <cstdint>
#include <span>
#include <vector>

#include "exchange/exchange_report.h"
#include "exchange/k1_slot.h"
#include "exchange/receive_bank.h"
#include "exchange/send_bank.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"

namespace k1 {

struct patch_fetch_result {
  receive_outcome outcome = receive_outcome::silent;
  // Received: the one-patch dump from F0 to F7 as it came, real-time
  // bytes left out.
  std::vector<uint8_t> dump;

  std::vector<uint8_t> record() const;
};

// A record whose checksum fails is asked for once more.
patch_fetch_result fetch_patch(mpu_driver& mpu, machine& m, const k1_slot& slot, uint8_t channel = 0);
// The message for a result, as a receive words it; empty when received.
k1_message patch_fetch_report(const patch_fetch_result& result, const k1_slot& slot);

// `record` must be of the slot's kind (88 bytes for a Single, 76 for a
// Multi); its checksum goes as it stands, for the K1 to judge.
send_result put_patch(mpu_driver& mpu, machine& m, const k1_slot& slot, std::span<const uint8_t> record,
                      uint8_t channel = 0);

// What an audition plays: a program change on `midi_channel` (0-15) to
// the slot, then a chord held for `hold_seconds`, then its note offs.
struct audition_chord {
  uint8_t midi_channel = 0;
  double hold_seconds = 1.5;
};
// Where a patch is heard unless the user names a slot: the last of the
// second Single bank, whose Singles a Multi seldom plays, and the last
// Multi, which plays the K1's own Singles.
k1_slot default_audition_slot(bool multi);
// Selects an internal slot and sounds the chord; input that comes
// meanwhile is read and dropped. `stop` is asked while the chord sounds:
// true ends it at once, note offs sent.
void play_audition(mpu_driver& mpu, machine& m, const k1_slot& slot, const audition_chord& chord,
                   const std::function<bool()>& stop = {});
// The note offs alone, for an audition cut short by a signal.
void silence_audition(mpu_driver& mpu, const audition_chord& chord);

}  // namespace k1
