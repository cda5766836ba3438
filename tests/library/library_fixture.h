#pragma once
// Bank files made to order, library commands run with their output caught,
// and the catalogue's whole contents as text to compare before and after.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_command.h"
#include "library/patch_source.h"
#include "platform/clock/clock.h"
#include "support/test_machine.h"

namespace k1::testing {

using bytes = std::vector<uint8_t>;

// A record named `name` (blank-padded to 10), its other bytes drawn from
// `seed`, closed by its checksum.
bytes patch_record(const std::string& name, patch_kind kind, int seed);
// 32 records "PREFIX 1" .. "PREFIX 32", each seed a step from the last.
std::vector<bytes> named_records(const std::string& prefix, patch_kind kind, int seed);
// A bank file: header F0 40 00 21 00 03 memory bank, the records, F7, 00.
bytes bank_file_of(uint8_t memory, uint8_t bank, const std::vector<bytes>& records);
// An All Data file of three blocks and the trailing byte.
bytes all_data_file_of(uint8_t memory, const std::vector<bytes>& first, const std::vector<bytes>& second,
                       const std::vector<bytes>& multis);

// How long a connection waits for the lock, on a virtual clock.
busy_wait virtual_wait(virtual_clock& clock, double limit = 5.0);

struct command_result {
  int status = -1;
  std::string out;
  std::string err;
};

class library_test : public ::testing::Test {
 protected:
  std::string catalogue_path() const { return (dir.path() / "library.sqlite").string(); }
  // Writes a file below the test directory; its canonical path.
  std::string write(const std::string& name, const bytes& content) const;
  bytes read(const std::string& path) const;

  // A context on the test's catalogue, with a fixed clock for dates.
  library_context context() const;
  command_result run(const std::vector<std::string>& args) { return run_with(context(), args); }
  command_result run_with(library_context c, const std::vector<std::string>& args);

  // Every row of every table, in order: two runs that leave the same text
  // left the same catalogue.
  std::string contents() const { return contents_of(catalogue_path()); }
  static std::string contents_of(const std::string& path);

  temp_dir dir;
  std::string now = "2024-05-01T10:00:00Z";
};

}  // namespace k1::testing
