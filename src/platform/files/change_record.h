#pragma once
// The record a change of two files leaves beside each of them while it
// renames, so that whoever opens either file next can finish the change
// or undo it. It is read back as untrusted input: anything but the exact
// form written here is refused.
//
//   k1tonquill change 1
//   made SECONDS
//   bank /absolute/dir/a.k1
//   new .a.k1.k1save-SECONDS-xxxxxx SIZE FNV1A64
//   old .a.k1.k1save-SECONDS-xxxxxx      (or "old -": a.k1 was not there)
//   bank /absolute/dir/b.k1
//   new ...
//   old ...
//   end
//
// The staged ("new") and old files must be hidden files of their own bank
// in its own directory; SIZE and FNV1A64 (16 lower-case hex digits) tell a
// staged file whole.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace k1 {

struct change_bank {
  std::filesystem::path target;  // absolute
  std::string staged;            // a name in the target's directory
  uint64_t size = 0;
  uint64_t hash = 0;
  std::string old;  // a name in the target's directory; empty: none
};

struct change_record {
  int64_t made = 0;
  std::array<change_bank, 2> banks;
};

// A record larger than this is none of ours.
constexpr size_t longest_change_record = 8192;

std::string format_change_record(const change_record& r);
std::optional<change_record> parse_change_record(std::string_view text);

// Where the record of a change of `target` lies: beside it.
std::filesystem::path change_record_path(const std::filesystem::path& target);

// FNV-1a, 64 bits: enough to tell a staged file cut short or garbled.
uint64_t content_hash(std::span<const uint8_t> bytes, uint64_t so_far = 0xcbf29ce484222325ULL);

}  // namespace k1
