/*
 * Makes bank files with known bytes, runs library commands inside the test process and turns a
 * catalogue into text. Records are built first, then wrapped into blocks with a header and F7, and
 * the file makers close with one zero byte. A command gets its context from the test and writes to
 * two temporary files, which are read back once it has returned. The catalogue dump goes straight
 * to the tables with SQL, so it does not depend on the catalogue class under test.
 */
#include "library_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "library/sqlite_database.h"

namespace k1::testing {
namespace {

// Output written to a FILE*, read back when the run is over.
class caught_output {
 public:
  caught_output() : file_(std::tmpfile()) {}
  ~caught_output() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // A copy would close the same FILE* a second time.
  caught_output(const caught_output&) = delete;
  caught_output& operator=(const caught_output&) = delete;
  std::FILE* file() { return file_; }
  std::string text() {
    // A stream that was written to needs a flush or a seek before it can be read; the rewind also
    // goes back to the first byte.
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
};

std::string hex(const std::vector<uint8_t>& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t x : b) {
    out += digits[x >> 4];
    out += digits[x & 15];
  }
  return out;
}

}  // namespace

bytes patch_record(const std::string& name, patch_kind kind, int seed) {
  // Both sizes include the checksum, so a Single has 87 bytes before it and a Multi 75.
  const size_t size = kind == patch_kind::multi ? 76 : 88;
  std::string padded = name;
  // A longer name is cut to 10 characters, a shorter one filled with blanks.
  padded.resize(10, ' ');
  // The loop below fills from byte 10 on, masked to seven bits: with seed 1, byte 10 is 70 + 13 +
  // 0 = 83, or 53 in hex. The seed / 128 term is there because seeds 128 apart would otherwise
  // give the same bytes; seed 129 gives 54.
  bytes r(padded.begin(), padded.end());
  while (r.size() < size - 1) r.push_back(uint8_t((r.size() * 7 + size_t(seed) * 13 + size_t(seed) / 128) & 0x7F));
  // The sum starts at A5, takes in the name and the filler, and keeps its low seven bits. Bytes
  // adding up to 100 hex would give 1A5, stored as 25.
  unsigned sum = 0xA5;
  for (uint8_t b : r) sum += b;
  r.push_back(uint8_t(sum & 0x7F));
  return r;
}

std::vector<bytes> named_records(const std::string& prefix, patch_kind kind, int seed) {
  std::vector<bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(patch_record(prefix + " " + std::to_string(i + 1), kind, seed + i));
  return records;
}

namespace {
bytes block_of(uint8_t memory, uint8_t bank, const std::vector<bytes>& records) {
  // Memory and bank are the last two of eight header bytes. With 32 Singles a block is 8 + 32 * 88
  // + 1 = 2825 bytes, with 32 Multis 2441. The number of records is not checked.
  bytes b = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank};
  for (const bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0xF7);
  return b;
}
}  // namespace

bytes bank_file_of(uint8_t memory, uint8_t bank, const std::vector<bytes>& records) {
  bytes b = block_of(memory, bank, records);
  b.push_back(0x00);
  return b;
}

bytes all_data_file_of(uint8_t memory, const std::vector<bytes>& first, const std::vector<bytes>& second,
                       const std::vector<bytes>& multis) {
  // Every block keeps its own header and F7, but the file has a single trailing zero: 2825 + 2825
  // + 2441 + 1 = 8092 bytes for full banks.
  bytes b = block_of(memory, 0x00, first);
  const bytes two = block_of(memory, 0x20, second);
  const bytes three = block_of(memory, 0x40, multis);
  b.insert(b.end(), two.begin(), two.end());
  b.insert(b.end(), three.begin(), three.end());
  b.push_back(0x00);
  return b;
}

busy_wait virtual_wait(virtual_clock& clock, double limit) {
  busy_wait w;
  w.limit_seconds = limit;
  // Both functions hold a reference to the clock, which must outlive every connection that uses
  // them. Sleeping moves the clock itself, so a wait reaches its limit at once in real time.
  w.now = [&clock] { return clock.now(); };
  w.sleep_for = [&clock](double s) { clock.advance(s); };
  return w;
}

std::string library_test::write(const std::string& name, const bytes& content) const {
  // canonical needs an existing file, so the write comes first. The result has symbolic links
  // resolved.
  return std::filesystem::canonical(dir.write(name, content)).string();
}

bytes library_test::read(const std::string& path) const {
  // A file that cannot be opened reads as empty bytes, not as an error.
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

library_context library_test::context() const {
  library_context c;
  c.catalogue_path = catalogue_path();
  // The date is read from the test at each call, so the context must not outlive the test.
  c.now = [this] { return now; };
  // Relative names such as NEW.K1 end up in the test directory while the process stays where it
  // is.
  c.current_directory = dir.path();
  return c;
}

command_result library_test::run_with(library_context c, const std::vector<std::string>& args) {
  // These take the place of any streams set by the caller; its hooks and its wait are kept.
  caught_output out, err;
  c.out = out.file();
  c.err = err.file();
  command_result r;
  r.status = run_library_command(c, args);
  r.out = out.text();
  r.err = err.text();
  return r;
}

std::string library_test::contents_of(const std::string& path) {
  sqlite_database db(path, open_mode::read_only);
  std::string out;
  const auto dump = [&](const char* title, const char* sql, int columns) {
    out += std::string(title) + "\n";
    sqlite_statement s = db.prepare(sql);
    while (s.step()) {
      for (int i = 0; i < columns; ++i) {
        // The record is the last column of the patch table and is binary, so it is written as hex
        // to keep each row on one line.
        if (i == columns - 1 && std::string(title) == "patch") {
          out += hex(s.column_blob(i));
        } else {
          out += s.column_text(i) + "|";
        }
      }
      out += "\n";
    }
  };
  dump("patch", "SELECT id, kind, name, folded, record FROM patch ORDER BY id", 5);
  dump("bank_file", "SELECT id, path FROM bank_file ORDER BY id", 2);
  dump("place", "SELECT file_id, bank, slot, patch_id, added FROM place ORDER BY file_id, bank, slot", 5);
  // SQLite keeps here the highest id given out for each AUTOINCREMENT table, so ids used up and
  // then removed still show as a difference.
  dump("sequence", "SELECT name, seq FROM sqlite_sequence ORDER BY name", 2);
  return out;
}

}  // namespace k1::testing
