#include "exchange/one_patch_import.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/k1_messages.h"
#include "exchange/k1_slot.h"
#include "exchange/one_patch.h"
#include "exchange/one_patch_dump.h"
#include "exchange/syx_scan.h"

namespace k1 {
namespace {

constexpr uint8_t single_trailing_byte = 0x00;
// No one-patch dump is longer: a longer message is kept only as long as
// it takes to see it is none.
constexpr size_t longest_kept = one_patch::dump_bytes(0) + 1;

struct found_dump {
  size_t offset = 0;  // of its F0 in the file
  one_patch_dump dump;
};

struct damaged_dump {
  size_t offset = 0;
  size_t length = 0;
};

struct found_dumps {
  std::vector<found_dump> whole;
  std::vector<damaged_dump> damaged;  // a one-patch header, not a whole dump
};

bool has_one_patch_header(const std::vector<uint8_t>& m) {
  return m.size() >= size_t(header_size) && m[1] == sysex::kawai && m[2] < 0x10 && m[3] == one_patch::function_dump &&
         m[4] == sysex::group && m[5] == sysex::k1_machine && (m[6] == internal_memory || m[6] == external_memory) &&
         m[7] < one_patch::slots_per_memory;
}

// Every System Exclusive message, real-time bytes left out; a status byte
// inside one breaks it off.
found_dumps scan_one_patch_dumps(std::span<const uint8_t> file) {
  found_dumps found;
  std::optional<size_t> start;
  std::vector<uint8_t> m;
  size_t length = 0;
  const auto end_message = [&](bool whole) {
    if (!start) return;
    if (whole && m.size() == length) {
      if (std::optional<one_patch_dump> dump = read_one_patch_dump(m)) {
        found.whole.push_back({*start, std::move(*dump)});
        start.reset();
        return;
      }
    }
    if (has_one_patch_header(m)) found.damaged.push_back({*start, length});
    start.reset();
  };
  for (size_t at = 0; at < file.size(); ++at) {
    const uint8_t byte = file[at];
    if (sysex::is_real_time(byte)) continue;
    if (byte == sysex::start) {
      end_message(false);
      start = at;
      m.assign(1, byte);
      length = 1;
      continue;
    }
    if (!start) continue;
    if (byte > 0x7F && byte != sysex::end) {
      end_message(false);
      continue;
    }
    ++length;
    if (m.size() < longest_kept) m.push_back(byte);
    if (byte == sysex::end) end_message(true);
  }
  end_message(false);
  return found;
}

std::string at_byte(size_t offset) { return "at byte " + std::to_string(offset); }

// "I:" for the slots of bank I, "MI:" for the internal Multis.
std::string bank_prefix(const k1_slot& slot) {
  const std::string text = k1_slot_text(slot);
  return text.substr(0, text.find(':') + 1);
}
std::string slot_in_bank(const k1_slot& slot) {
  const std::string text = k1_slot_text(slot);
  return text.substr(text.find(':') + 1);
}

uint8_t bank_of(const k1_slot& slot) { return one_patch::bank_start_of(slot.number); }
size_t index_in_bank(const k1_slot& slot) { return size_t(slot.number % one_patch::slots_per_bank); }

// Why the dumps make no bank, or nothing when they make one.
std::optional<std::string> problem_with(const found_dumps& found) {
  if (!found.damaged.empty()) {
    const damaged_dump& d = found.damaged.front();
    return "the one-patch dump " + at_byte(d.offset) + " is not whole (" + std::to_string(d.length) + " bytes)";
  }
  for (const found_dump& f : found.whole) {
    if (!f.dump.checksum_holds) {
      return k1_slot_text(f.dump.slot) + " in the one-patch dump " + at_byte(f.offset) + " fails its checksum";
    }
  }
  const k1_slot first = found.whole.front().dump.slot;
  const std::string bank_rule = "; a bank is the 32 patches of one bank, each once";
  for (const found_dump& f : found.whole) {
    if (f.dump.slot.memory_byte != first.memory_byte || bank_of(f.dump.slot) != bank_of(first)) {
      return "found one-patch dumps of " + bank_prefix(first) + " and of " + bank_prefix(f.dump.slot) + bank_rule;
    }
  }
  std::array<std::optional<size_t>, one_patch::slots_per_bank> seen_at{};
  for (const found_dump& f : found.whole) {
    std::optional<size_t>& seen = seen_at[index_in_bank(f.dump.slot)];
    if (seen) {
      return "found " + k1_slot_text(f.dump.slot) + " twice (" + at_byte(*seen) + " and " + at_byte(f.offset) + ")" +
             bank_rule;
    }
    seen = f.offset;
  }
  if (found.whole.size() == size_t(one_patch::slots_per_bank)) return std::nullopt;
  std::string missing;
  for (uint8_t i = 0; i < one_patch::slots_per_bank; ++i) {
    if (seen_at[i]) continue;
    const k1_slot slot{first.memory_byte, uint8_t(bank_of(first) + i)};
    missing += (missing.empty() ? "" : ", ") + slot_in_bank(slot);
  }
  return "found " + std::to_string(found.whole.size()) + " one-patch dump" + (found.whole.size() == 1 ? "" : "s") +
         " of " + bank_prefix(first) + ", without " + missing + bank_rule;
}

}  // namespace

syx_import bank_file_from_one_patch_dumps(std::span<const uint8_t> file) {
  const found_dumps found = scan_one_patch_dumps(file);
  syx_import result;
  if (found.whole.empty() && found.damaged.empty()) return result;
  if (const std::optional<std::string> problem = problem_with(found)) {
    result.problem = *problem;
    return result;
  }
  const k1_slot first = found.whole.front().dump.slot;
  const size_t size = one_patch::record_size(first.number);
  std::vector<uint8_t>& out = result.bank_file;
  out = {sysex::start,      sysex::kawai,      0x00,          sysex::function_block_dump, sysex::group,
         sysex::k1_machine, first.memory_byte, bank_of(first)};
  out.resize(out.size() + size * one_patch::slots_per_bank);
  for (const found_dump& f : found.whole) {
    std::copy(f.dump.record.begin(), f.dump.record.end(),
              out.begin() + std::ptrdiff_t(size_t(header_size) + index_in_bank(f.dump.slot) * size));
  }
  out.push_back(sysex::end);
  out.push_back(single_trailing_byte);
  return result;
}

syx_import bank_file_from_syx_dumps(std::span<const uint8_t> file) {
  const syx_contents contents = scan_syx(file);
  if (contents.blocks.empty() && contents.broken.empty()) {
    syx_import patches = bank_file_from_one_patch_dumps(file);
    if (!patches.bank_file.empty() || !patches.problem.empty()) return patches;
  }
  return bank_file_from_blocks(contents);
}

}  // namespace k1
