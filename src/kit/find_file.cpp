// The directory search behind the program's file lists, in the shape of
// the DOS search record the program reads.
#include <algorithm>
#include <ctime>
#include <optional>

#include "kit/kit_state.h"
#include "kit/window_kit.h"

namespace k1 {
namespace {

namespace search_status {
constexpr int16_t first = 0;
constexpr int16_t next = 1;
constexpr int16_t found = 1;
constexpr int16_t no_more = -1;
constexpr int16_t failed = -2;
constexpr int16_t bad_request = -3;
}  // namespace search_status

namespace entry_layout {
constexpr size_t attribute = 0;
constexpr size_t time = 1;
constexpr size_t date = 3;
constexpr size_t size = 5;
constexpr size_t name = 9;
constexpr size_t name_length = 12;
constexpr size_t length = name + name_length;  // 21
}  // namespace entry_layout

namespace dos_attribute {
constexpr uint8_t read_only = 0x01;
constexpr uint8_t directory = 0x10;
constexpr uint8_t archive = 0x20;
}  // namespace dos_attribute

constexpr int16_t include_directories = 16;
constexpr int first_dos_year = 1980;
constexpr int last_dos_year = 2107;

struct dos_stamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

// DOS keeps local time in two-second steps from 1980 to 2107; a time
// outside that span is shown as its nearest end.
dos_stamp dos_stamp_of(int64_t modified) {
  const auto t = static_cast<std::time_t>(modified);
  std::tm local{};
  if (const std::tm* converted = std::localtime(&t)) local = *converted;
  const int year = local.tm_year + 1900;
  if (year < first_dos_year) return {0, uint16_t((1 << 5) | 1)};
  if (year > last_dos_year)
    return {uint16_t((23 << 11) | (59 << 5) | 29), uint16_t(((last_dos_year - first_dos_year) << 9) | (12 << 5) | 31)};
  const int seconds = std::min(local.tm_sec, 59);
  return {uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2)),
          uint16_t(((year - first_dos_year) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

uint8_t attribute_of(const dir_entry& e) {
  if (e.is_directory) return dos_attribute::directory;
  return uint8_t(dos_attribute::archive | (e.read_only ? dos_attribute::read_only : 0));
}

void put_little_endian(std::string& entry, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) entry[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The name from character 10: a name of more than 12 characters runs on
// to the end of the entry, whole, so it can still be chosen and opened.
void put_name(const std::string& name, std::string& entry) {
  if (name.size() > entry_layout::name_length) {
    entry.resize(entry_layout::name);
    entry += name;
    return;
  }
  entry.replace(entry_layout::name, name.size(), name);
  if (name.size() < entry_layout::name_length) entry[entry_layout::name + name.size()] = '\0';
}

void fill_entry(const dir_entry& e, std::string& entry) {
  const dos_stamp stamp = dos_stamp_of(e.modified);
  const auto size = uint32_t(std::min<uint64_t>(e.size, UINT32_MAX));
  entry[entry_layout::attribute] = char(attribute_of(e));
  put_little_endian(entry, entry_layout::time, stamp.time, 2);
  put_little_endian(entry, entry_layout::date, stamp.date, 2);
  put_little_endian(entry, entry_layout::size, size, 4);
  put_name(e.name, entry);
}

}  // namespace

// The next match of the search that status 0 starts, or nothing with the
// status set to say why.
std::optional<dir_entry> window_kit::next_match(const std::string& pattern, int16_t attributes, int16_t& status,
                                                const std::string& entry) {
  if (pattern.empty() || entry.size() < entry_layout::length) {
    status = search_status::bad_request;
    return std::nullopt;
  }
  try {
    if (status == search_status::first) {
      impl_->search = directory_search();
      impl_->search = m_.files().open_search(pattern, (attributes & include_directories) != 0);
    } else if (status != search_status::next) {
      status = search_status::bad_request;
      return std::nullopt;
    }
    if (std::optional<dir_entry> match = impl_->search.next()) {
      status = search_status::found;
      return match;
    }
  } catch (const dos_error&) {
    impl_->search = directory_search();
    status = search_status::failed;
    return std::nullopt;
  }
  status = search_status::no_more;
  return std::nullopt;
}

void window_kit::find_file(const std::string& pattern, int16_t attributes, int16_t& status, std::string& entry) {
  for (;;) {
    std::optional<dir_entry> match = next_match(pattern, attributes, status, entry);
    if (!match) return;
    // A match that went away before it was looked at is no match.
    if (!impl_->search.fill_details(*match)) {
      status = search_status::next;
      continue;
    }
    fill_entry(*match, entry);
    return;
  }
}

void window_kit::find_file_name(const std::string& pattern, int16_t attributes, int16_t& status, std::string& entry,
                                std::string& disk_name) {
  std::optional<dir_entry> match = next_match(pattern, attributes, status, entry);
  if (!match) return;
  entry[entry_layout::attribute] = char(match->is_directory ? dos_attribute::directory : dos_attribute::archive);
  put_name(match->name, entry);
  disk_name = std::move(match->disk_name);
}

}  // namespace k1
