#include "library/catalogue_upgrade.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/syx_scan.h"
#include "library/patch_source.h"
#include "library/record_hash.h"

namespace k1 {
namespace {

// A bank file is a few kilobytes; a .syx of many banks more. A larger
// file is no bank this program added.
constexpr std::uintmax_t largest_file = 16u << 20;

std::optional<std::vector<uint8_t>> file_bytes(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > largest_file) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (size_t(in.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

// The memory of the one Multi bank the file holds: nothing when it holds
// none, or Multi banks of both memories.
std::optional<uint8_t> multi_memory_of(const std::string& path) {
  const std::optional<std::vector<uint8_t>> bytes = file_bytes(path);
  if (!bytes) return std::nullopt;
  std::optional<uint8_t> memory;
  const auto take = [&](uint8_t m) -> bool {
    if (memory && *memory != m) return false;
    memory = m;
    return true;
  };
  if (is_syx_file_name(path)) {
    for (const syx_block& b : scan_syx(*bytes).blocks)
      if (b.bank_start_number == multi_bank && !take(b.memory_byte)) return std::nullopt;
    return memory;
  }
  const std::optional<bank_image> image = read_bank_image(*bytes);
  if (!image) return std::nullopt;
  for (const bank_block& b : image->blocks)
    if (b.bank_start_number == multi_bank) take(image->memory_byte());
  return memory;
}

void hash_every_record(sqlite_database& db) {
  sqlite_statement read = db.prepare("SELECT id, record FROM patch");
  sqlite_statement write = db.prepare("UPDATE patch SET hash = ?2 WHERE id = ?1");
  while (read.step()) {
    write.reset();
    write.bind(1, read.column_integer(0)).bind(2, record_hash(read.column_blob(1))).run();
  }
}

void find_multi_memories(sqlite_database& db) {
  std::vector<std::pair<long long, std::string>> files;
  sqlite_statement q =
      db.prepare("SELECT DISTINCT f.id, f.path FROM place p JOIN bank_file f ON f.id = p.file_id WHERE p.bank = 'M'");
  while (q.step()) files.emplace_back(q.column_integer(0), q.column_text(1));
  q.reset();
  sqlite_statement set = db.prepare("UPDATE place SET bank = ?2 WHERE file_id = ?1 AND bank = 'M'");
  for (const auto& [id, path] : files) {
    const std::optional<uint8_t> memory = multi_memory_of(path);
    if (!memory) continue;
    set.reset();
    set.bind(1, id).bind(2, std::string(*memory == external_memory ? "ME" : "MI")).run();
  }
}

}  // namespace

void complete_version_3(sqlite_database& db) {
  hash_every_record(db);
  find_multi_memories(db);
}

}  // namespace k1
