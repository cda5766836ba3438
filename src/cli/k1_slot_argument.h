#pragma once
// The K1's own slots and the patches the commands put there, as the
// command line names them.
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "exchange/k1_slot.h"
#include "platform/files/file_system.h"

namespace k1 {

// The slot a K1SLOT argument names, or a usage failure saying how one is
// written.
k1_slot k1_slot_from_argument(const std::string& text);

// A patch taken from a file for the K1.
struct patch_to_send {
  std::vector<uint8_t> record;  // checksum last, and holding
  bool multi = false;
  std::string name;   // the record's name, for messages: "Warm Pad"
  std::string where;  // "FILE I:A-1", or FILE for a one-patch dump
};

// The patch at SLOT of the bank file FILE, or with no SLOT the one patch
// of the one-patch .syx FILE. A damaged record fails: the K1 would
// refuse it.
patch_to_send patch_from_file(file_system& files, const std::string& file, const std::optional<std::string>& slot);

// A Single only into a Single slot, a Multi only into a Multi slot.
void check_patch_fits(const patch_to_send& patch, const k1_slot& to);

// The patch's name as a line shows it: its ten bytes, padding cut,
// control bytes as "?".
std::string record_name_text(const std::vector<uint8_t>& record);

}  // namespace k1
