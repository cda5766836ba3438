#pragma once
// The catalogue a browser test opens: bank files written into the test's
// directory and added as `library add` adds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "support/patch_banks.h"
#include "support/test_machine.h"

namespace k1::testing {

inline std::string browser_catalogue_path(const temp_dir& dir) { return (dir.path() / "library.sqlite").string(); }

// `bank` saved as `name` in `dir` and added to its catalogue.
inline void add_to_browser_catalogue(const temp_dir& dir, const bytes& bank, const std::string& name) {
  const std::string path = std::filesystem::canonical(dir.write(name, bank)).string();
  catalogue into(open_catalogue_file(browser_catalogue_path(dir), catalogue_use::write));
  sqlite_transaction t(into.db());
  ASSERT_TRUE(into.add_bank(path, bank, "2024-05-01T10:00:00Z").ok());
  t.commit();
}

}  // namespace k1::testing
