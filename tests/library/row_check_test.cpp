// Rows are checked as they are read: a catalogue whose rows no add could
// have written (a record of the wrong length for its kind, a byte no
// System Exclusive data byte, a slot or bank the K1 has not, a name too
// long or holding a control character) refuses list and build with one
// line; nothing of it reaches the screen or a bank file.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/library_fixture.h"
#include "library/row_check.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

struct bad_row {
  const char* what;
  const char* sql;     // run on a catalogue of one bank, ids 1 to 32
  const char* line;    // after "k1tonquill: PATH: is damaged: patch 3 "
  bool reaches_build;  // build reads what the row holds
};

class bad_rows : public library_test {
 protected:
  void SetUp() override { bank = write("A.K1", bank_file_of(0, 0x00, named_records("Row", patch_kind::single, 1))); }
  std::vector<std::string> build_args() const {
    std::vector<std::string> args = {"build", "--force", "OUT.K1"};
    for (int id = 1; id <= 32; ++id) args.push_back(std::to_string(id));
    return args;
  }
  std::string bank;
};

TEST_F(bad_rows, a_row_no_add_could_write_refuses_list_and_build_with_one_line) {
  const bad_row cases[] = {
      {"a record too long", "UPDATE patch SET record = record || x'0000' WHERE id = 3",
       "has a record of 90 bytes (a single's has 88)", true},
      {"a record of a multi's length", "UPDATE patch SET record = substr(record, 1, 76) WHERE id = 3",
       "has a record of 76 bytes (a single's has 88)", true},
      {"a record byte above 7F", "UPDATE patch SET record = x'FF' || substr(record, 2) WHERE id = 3",
       "has a record byte above 7F", true},
      {"a favourite mark neither on nor off",
       "PRAGMA ignore_check_constraints = ON; UPDATE patch SET favourite = 2 WHERE id = 3",
       "has a mark that is neither on nor off (2)", true},
      {"a hidden mark neither on nor off",
       "PRAGMA ignore_check_constraints = ON; UPDATE patch SET hidden = -1 WHERE id = 3",
       "has a mark that is neither on nor off (-1)", true},
      {"a kind of no patch", "PRAGMA ignore_check_constraints = ON; UPDATE patch SET kind = 'chord' WHERE id = 3",
       "is of no kind this program knows (\"chord\")", true},
      {"a slot past D-8", "UPDATE place SET slot = 'E-9' WHERE patch_id = 3",
       "has a place in no slot A-1 to D-8 (\"E-9\")", false},
      {"a bank of no K1", "PRAGMA ignore_check_constraints = ON; UPDATE place SET bank = 'Q' WHERE patch_id = 3",
       "has a place in no bank of the K1 (\"Q\")", false},
  };
  for (const bad_row& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(catalogue_path());
    fs::remove(dir.path() / "OUT.K1");
    ASSERT_EQ(run({"add", bank}).status, 0);
    {
      sqlite_database db(catalogue_path(), open_mode::read_write);
      db.exec(c.sql);
    }
    const std::string line = "k1tonquill: " + catalogue_path() + ": is damaged: patch 3 " + c.line + "\n";
    for (const char* format : {"", "--json"}) {
      std::vector<std::string> args = {"list"};
      if (*format != '\0') args.push_back(format);
      const command_result listed = run(args);
      EXPECT_EQ(listed.status, 1) << format;
      EXPECT_EQ(listed.err, line) << format;
      // Nothing of the bad row went out, and no line after it.
      EXPECT_EQ(listed.out.find("Row 3 "), std::string::npos) << listed.out;
      EXPECT_EQ(listed.out.find("\x1b"), std::string::npos);
      EXPECT_EQ(listed.out.find("Row 4 "), std::string::npos) << listed.out;
    }
    if (c.reaches_build) {
      const command_result built = run(build_args());
      EXPECT_EQ(built.status, 1);
      EXPECT_EQ(built.err, line);
      EXPECT_FALSE(fs::exists(dir.path() / "OUT.K1"));
    }
  }
}

TEST(row_checks, the_rows_add_writes_pass) {
  EXPECT_EQ(kind_fault("0"), "");
  EXPECT_EQ(kind_fault("1"), "");
  EXPECT_NE(kind_fault("single"), "");
  EXPECT_EQ(place_fault("MI", "A-1"), "");
  EXPECT_EQ(place_fault("ME", "D-8"), "");
  EXPECT_NE(place_fault("MX", "A-1"), "");
  // Ten characters, some of them screen glyphs of several bytes.
  EXPECT_EQ(name_fault("\u263A\u2665 Pad \u2554\u2550\u2557"), "");
  EXPECT_EQ(name_fault(""), "");
  EXPECT_EQ(record_fault(patch_kind::single, patch_record("x", patch_kind::single, 1)), "");
  EXPECT_EQ(record_fault(patch_kind::multi, patch_record("x", patch_kind::multi, 1)), "");
  EXPECT_EQ(place_fault("M", "D-8"), "");
  EXPECT_EQ(place_fault("e", "A-1"), "");
  EXPECT_NE(place_fault("", "A-1"), "");
  EXPECT_NE(place_fault("II", "A-1"), "");
  EXPECT_NE(place_fault("I", "A-0"), "");
  EXPECT_NE(name_fault("\xc2\x9b"
                       "2J"),
            "")
      << "a C1 control";
}

}  // namespace
}  // namespace k1::testing
