#include "platform/files/change_record.h"

#include <charconv>
#include <vector>

#include "platform/files/unfinished_saves.h"

namespace k1 {
namespace {

constexpr std::string_view first_line = "k1tonquill change 1";
constexpr size_t longest_path = 4096;

std::string hex16(uint64_t v) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[size_t(i)] = digits[v & 0xF];
  return s;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};  // the last line too ends in a line feed
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The rest of `line` after "KEY ", when it begins so.
std::optional<std::string_view> after_key(std::string_view line, std::string_view key) {
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') return std::nullopt;
  return line.substr(key.size() + 1);
}

template <typename T>
std::optional<T> whole_number(std::string_view s, int base = 10) {
  if (s.empty() || s.size() > 20 || s.front() == '+' || s.front() == '-') return std::nullopt;
  if (base == 16 && (s.size() != 16 || s.find_first_not_of("0123456789abcdef") != std::string_view::npos)) {
    return std::nullopt;
  }
  if (base == 10 && (s.find_first_not_of("0123456789") != std::string_view::npos || (s.size() > 1 && s[0] == '0'))) {
    return std::nullopt;
  }
  T v{};
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool is_plain_absolute_path(std::string_view s) {
  if (s.empty() || s.size() > longest_path || s.front() != '/' || s.back() == '/') return false;
  for (const char c : s) {
    if (c == '\0' || c == '\n') return false;
  }
  // No step up or aside: the record names the bank as it was saved.
  const std::filesystem::path p{std::string(s)};
  for (const auto& part : p) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

std::optional<change_bank> parse_bank(std::span<const std::string_view> lines) {
  const auto target = after_key(lines[0], "bank");
  if (!target || !is_plain_absolute_path(*target)) return std::nullopt;
  change_bank b;
  b.target = std::string(*target);
  const std::string name = b.target.filename().string();

  const auto staged = after_key(lines[1], "new");
  if (!staged) return std::nullopt;
  const size_t first_blank = staged->find(' ');
  const size_t second_blank = staged->find(' ', first_blank + 1);
  if (first_blank == std::string_view::npos || second_blank == std::string_view::npos) return std::nullopt;
  b.staged = std::string(staged->substr(0, first_blank));
  const auto size = whole_number<uint64_t>(staged->substr(first_blank + 1, second_blank - first_blank - 1));
  const auto hash = whole_number<uint64_t>(staged->substr(second_blank + 1), 16);
  if (!size || !hash || !is_unfinished_save_of(b.staged, name)) return std::nullopt;
  b.size = *size;
  b.hash = *hash;

  const auto old = after_key(lines[2], "old");
  if (!old) return std::nullopt;
  if (*old != "-") {
    b.old = std::string(*old);
    if (!is_unfinished_save_of(b.old, name) || b.old == b.staged) return std::nullopt;
  }
  return b;
}

}  // namespace

std::string format_change_record(const change_record& r) {
  std::string text = std::string(first_line) + "\nmade " + std::to_string(r.made) + "\n";
  for (const change_bank& b : r.banks) {
    text += "bank " + b.target.string() + "\n";
    text += "new " + b.staged + " " + std::to_string(b.size) + " " + hex16(b.hash) + "\n";
    text += "old " + (b.old.empty() ? std::string("-") : b.old) + "\n";
  }
  text += "end\n";
  return text;
}

std::optional<change_record> parse_change_record(std::string_view text) {
  if (text.size() > longest_change_record) return std::nullopt;
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 9 || lines[0] != first_line || lines[8] != "end") return std::nullopt;
  const auto made = after_key(lines[1], "made");
  if (!made) return std::nullopt;
  const auto seconds = whole_number<int64_t>(*made);
  if (!seconds) return std::nullopt;
  change_record r;
  r.made = *seconds;
  for (size_t i = 0; i < 2; ++i) {
    const auto bank = parse_bank(std::span(lines).subspan(2 + 3 * i, 3));
    if (!bank) return std::nullopt;
    r.banks[i] = *bank;
  }
  // Two files, neither a second name of the other's record.
  if (change_record_path(r.banks[0].target) == change_record_path(r.banks[1].target)) return std::nullopt;
  // Only what this program writes: the text it would write for this record.
  if (format_change_record(r) != text) return std::nullopt;
  return r;
}

std::filesystem::path change_record_path(const std::filesystem::path& target) {
  return target.parent_path() / change_record_name(target.filename().string());
}

uint64_t content_hash(std::span<const uint8_t> bytes, uint64_t so_far) {
  for (const uint8_t b : bytes) {
    so_far ^= b;
    so_far *= 0x100000001b3ULL;
  }
  return so_far;
}

}  // namespace k1
